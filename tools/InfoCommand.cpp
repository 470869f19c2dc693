/*
 * Prints one sound file's header facts as rows of label and value. RunInfo parses the arguments
 * and answers --help before it asks for a FILE. It then leaves reading and checking to
 * ProbeSoundFile, which throws for a file it refuses, so no row is printed for one. The rows come
 * from the probed descriptor and from the byte counts that show whether the file is cut short.
 */
#include <iomanip>

#include "tools/Commands.h"
#include "tools/SoundFileProbe.h"
#include "tools/TimeText.h"
#include "tools/TruncatedStream.h"
#include "tools/UsageError.h"

namespace nalodec {

const CommandSpec INFO_COMMAND{
    "info", "FILE", "Describe a SeWave or BGMStream file as the decoder reads it.", {}};

int RunInfo(std::span<const std::string> arguments, std::ostream& out) {
    const ParsedOptions options = ParseOptions(INFO_COMMAND, arguments);
    if (options.Has("help")) {
        out << HelpText(INFO_COMMAND);
        return 0;
    }
    if (options.positional.size() != 1) throw UsageError(INFO_COMMAND.name, "give one FILE");
    const std::string& path = options.positional[0];

    FileReader reader(path);
    const ProbedStream probed = ProbeSoundFile(reader, path);
    const sound::SoundDecoder& decoder = probed.decoder;
    const sound::StreamDescriptor& d = decoder.descriptor;

    // setw holds for the next item alone, so the label fills 13 columns and the value keeps its
    // natural width. std::left would stay set on the stream, hence the std::right after it.
    const auto row = [&out](const char* label) -> std::ostream& {
        return out << std::left << std::setw(13) << label << std::right;
    };
    row("kind:") << KindName(probed.kind) << "\n";
    row("codec:") << CodecName(d.codec);
    if (d.codec == sound::CODEC_ADPCM) out << ", " << unsigned{d.samplesPerBlock} << " frames per block";
    out << "\n";
    row("channels:") << unsigned{d.channels} << "\n";
    row("rate:") << decoder.EffectiveRate() << " Hz\n";
    row("blocks:") << d.blockCount << "\n";
    row("loop point:");
    // -1 stands for no loop, while 0 is a real loop point at the first block.
    if (d.loopStart == -1) {
        out << "none\n";
    } else {
        out << "block " << static_cast<std::uint32_t>(d.loopStart) << "\n";
    }
    row("data offset:") << d.dataOffset << "\n";
    row("sound data:") << probed.dataBytes << " bytes";
    if (probed.Truncated()) out << " (the file holds only " << probed.presentBytes << ")";
    out << "\n";
    if (probed.Truncated()) row("cut off:") << DescribeTruncation(probed) << "\n";
    row("duration:") << FormatMediaTime(BlocksDuration(decoder, d.blockCount)) << "\n";
    return 0;
}

}  // namespace nalodec
