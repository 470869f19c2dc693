// Any bytes as a file given to nalodec: described by `info` (text, and JSON with a loop
// option), then decoded whole into memory, once as it plays and once with its loop section
// played twice, cut-off files allowed. Besides what the sanitizers catch, it stops when a
// decode yields more frames than the whole blocks the file holds can give (so a forged
// block count, data offset or loop point never makes the output run away), when the plain
// decode yields fewer, when the summary and the output disagree, on any failure other than
// the tool's own refusal, and when info refuses a file that decode accepts. The same bytes
// arrive as standard input does too, in pieces of a few bytes, beyond a small memory budget
// into a temporary file, and decode to the same frames as the file.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sound/SoundDecoder.h"
#include "tools/commands/Commands.h"
#include "tools/input/FileReader.h"
#include "tools/input/MemoryReader.h"
#include "tools/input/SoundStream.h"
#include "tools/decode/SoundFileDecode.h"
#include "tools/base/ToolError.h"

namespace {

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

// Frames the whole blocks at the header's data offset give, counted from the sound core's
// reading of the header alone; 0 for what is not a sound file.
std::uint64_t FramesOfPresentBlocks(const std::uint8_t* data, std::size_t size) {
    if (size < sound::STREAM_DESCRIPTOR_BYTES) return 0;
    sound::SoundDecoder decoder;
    switch (sound::RecogniseSoundFile(data)) {
        case sound::SoundFileKind::SeWave: decoder.LoadSeWaveHeader(data); break;
        case sound::SoundFileKind::BgmStream: decoder.LoadBgmStreamHeader(data); break;
        case sound::SoundFileKind::None: return 0;
    }
    const sound::StreamDescriptor& d = decoder.descriptor;
    if (d.channels == 0 || decoder.FileBytes(1) == 0 || size <= d.dataOffset) return 0;
    const std::uint64_t blocks = std::min<std::uint64_t>(d.blockCount, (size - d.dataOffset) / decoder.FileBytes(1));
    return blocks * (decoder.OutputBytes(1) / (2u * d.channels));
}

// Decoded frames counted, not kept: it stops as soon as they pass the bound.
class BoundedMemorySink final : public nalodec::FrameSink {
public:
    BoundedMemorySink(unsigned channels, std::uint64_t bound, std::uint64_t& committed)
        : m_BytesPerFrame(2u * channels), m_Bound(bound), m_Committed(committed) {}

    std::uint8_t* Reserve(std::size_t frames) override {
        Require(frames <= MaxReserveFrames());
        m_Buffer.resize(frames * m_BytesPerFrame);
        m_Reserved = frames;
        return m_Buffer.data();
    }
    void Commit(std::size_t frames) override {
        Require(frames <= m_Reserved);
        m_Reserved = 0;
        m_Committed += frames;
        Require(m_Committed <= m_Bound);
    }
    std::size_t MaxReserveFrames() const override { return std::size_t{1} << 16; }
    void Finish() override {}

private:
    std::size_t m_BytesPerFrame;
    std::uint64_t m_Bound;
    std::uint64_t& m_Committed;
    std::vector<std::uint8_t> m_Buffer;
    std::size_t m_Reserved = 0;
};

// Decodes the file into a bounded memory sink; nothing when the tool refuses it.
std::optional<std::uint64_t> DecodeInto(nalodec::ByteSource& source, const nalodec::LoopRequest& loops,
                                        std::uint64_t bound) {
    std::uint64_t committed = 0;
    std::ostringstream warnings;
    const auto open = [&](unsigned channels, std::uint32_t, std::optional<std::uint64_t> frames,
                          std::optional<nalodec::KeptLoop>) {
        Require(frames.has_value());  // neither decode here loops without end
        return std::make_unique<BoundedMemorySink>(channels, bound, committed);
    };
    try {
        const nalodec::DecodeSummary summary =
            nalodec::DecodeSoundFileInto(source, "fuzzed", loops, /*allowTruncated=*/true, open, warnings);
        Require(summary.frames == committed);
        return summary.frames;
    } catch (const nalodec::ToolError&) {
        return std::nullopt;
    }
}

// The input as a file on a path, for the commands that open one themselves.
class MemoryFile {
public:
    MemoryFile() : m_Descriptor(memfd_create("fuzzed", 0)) { Require(m_Descriptor >= 0); }
    ~MemoryFile() { close(m_Descriptor); }

    void Hold(const std::uint8_t* data, std::size_t size) {
        Require(ftruncate(m_Descriptor, 0) == 0);
        Require(size == 0 || pwrite(m_Descriptor, data, size, 0) == static_cast<ssize_t>(size));
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_Descriptor); }

private:
    int m_Descriptor;
};

// 0 described, 1 refused, 2 the loop options ask for more than the tool counts.
int InfoStatus(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int status = nalodec::RunInfo(arguments, out, err);
    Require(status >= 0 && status <= 2);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    file.Hold(data, size);
    const std::string path = file.Path();
    const int plain = InfoStatus({path, "-j", "1"});
    Require(plain != 2);  // one pass is always counted
    const bool described = plain == 0;
    const int looped = InfoStatus({path, "--json", "--loops", "2", "-j", "1"});
    Require(looped == plain || (described && looped == 2));

    const std::uint64_t present = FramesOfPresentBlocks(data, size);
    nalodec::MemoryReader memory(std::vector<std::uint8_t>(data, data + size));
    const std::optional<std::uint64_t> once = DecodeInto(memory, {}, present);
    Require(!once || *once == present);
    Require(!once || described);

    nalodec::LoopRequest twice;
    twice.loops = 2;
    twice.fadeSeconds = 0;
    nalodec::FileReader reader(path);
    const std::optional<std::uint64_t> decodedTwice = DecodeInto(reader, twice, 2 * present);
    Require(decodedTwice.has_value() == once.has_value() || (once && looped == 2));

    // As a pipe delivers it: a few bytes at a time, what passes 256 bytes into a file.
    std::size_t at = 0;
    const auto read = [&](void* buffer, std::size_t wanted) -> long long {
        const std::size_t count = std::min({wanted, size - at, 1 + at % 13});
        std::copy_n(data + at, count, static_cast<std::uint8_t*>(buffer));
        at += count;
        return static_cast<long long>(count);
    };
    std::unique_ptr<nalodec::ByteSource> streamed;
    try {
        streamed = nalodec::ReadSoundStream(read, "fuzzed", 256);
    } catch (const nalodec::ToolError&) {
        Require(!once);  // the header alone refused it
        return 0;
    }
    Require(streamed->Size() <= size);
    Require(DecodeInto(*streamed, {}, present) == once);
    return 0;
}
