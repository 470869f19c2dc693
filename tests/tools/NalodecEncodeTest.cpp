// "nalodec encode" writes exactly the encoder's stream behind the header its options
// ask for, prints the round trip's quality and where the loop starts, and plays back as
// the encoder predicted, every loop pass as the first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"
#include "tools/Synthesis.h"
#include "tools/encoder/AdpcmEncoder.h"
#include "tools/encoder/LoopPoint.h"
#include "tools/encoder/SoundFileBuilder.h"

namespace {

// Runs the nalodec tool as a separate process on audio synthesised for the test, and compares what
// it writes with the encoder library called in-process on the same samples. Three parametrised
// suites share the scheme: a row of a table gives the input or the options, the fixture gives a
// scratch directory, and the test body writes a WAV, encodes it and checks the result. The first
// suite compares the whole file, the second the looped playback, the third the stored samples.
// Because both sides start from identical 16-bit samples and settings, the comparisons are exact,
// without tolerance.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The expected blocks and times in the tables are worked out from this rate, so changing it means
// recomputing them: 0.6 s is frame 9600 only at 16000 Hz.
constexpr std::uint32_t RATE = 16000;

// One row pairs command-line options with the settings that must give the same stream when the
// library is called directly. Both halves have to be changed together.
struct EncodeCase {
    const char* name;
    // Appended after "encode piece.wav -o OUTPUT", so a row lists only what it adds.
    std::vector<std::string> options;
    // Fields a row leaves out keep StreamLayout's defaults, which is how the first row checks the
    // tool's own defaults. loopStart is a block index, not a frame.
    nalodec::StreamLayout layout;      // channels, rate and blocks are filled from the input
    const char* snrText;               // the printed ratio, or nullptr for the ADPCM figure
    // Searched for anywhere in the tool's standard output, so a row may give just the start of a
    // line, or another line altogether, as KindFromTheExtension does with the kind.
    const char* loopText = nullptr;    // the printed loop start, when there is one
    // Must mirror --effort and --no-exact-loop in the options, or the reference is encoded with
    // other settings than the tool used.
    nalodec::AdpcmOptions adpcm = {};  // loopStart comes from layout
    const char* output = "piece.snd";
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name; without
// it a failure would show the struct as raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

// ScratchDirectory already is a GoogleTest fixture, so only WithParamInterface is added;
// TestWithParam would bring in a second Test base.
class NalodecEncode : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<EncodeCase> {};

// Encodes with the tool, rebuilds the expected file with the library, then checks in turn the
// bytes, the printed report and the decoded audio.
TEST_P(NalodecEncode, WritesThePredictedStreamUnderTheAskedHeader) {
    const EncodeCase& c = GetParam();
    // Interleaved stereo samples, kept in memory as the source of both the WAV and the reference
    // encoding.
    const std::vector<std::int16_t> piece = nalodec::SynthesiseChordPiece(RATE, 2);
    // A 16-bit WAV holds these samples exactly, so no conversion comes between the tool's input
    // and the library's.
    ASSERT_TRUE(tooltest::WriteSixteenBitWav(PathOf("piece.wav"), 2, RATE, piece));

    std::vector<std::string> arguments{"encode", PathOf("piece.wav"), "-o", PathOf(c.output)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const tooltest::ProcessResult encodeRun = tooltest::RunNalodec(arguments);
    ASSERT_FALSE(encodeRun.timedOut);
    ASSERT_EQ(encodeRun.exitCode, 0) << encodeRun.err;

    nalodec::AdpcmOptions adpcm = c.adpcm;
    // The row names its loop block once, in layout; the encoder needs the same block, since it
    // takes the loop into account while encoding.
    adpcm.loopStart = c.layout.loopStart;
    // A PCM16 row has one frame per block, so its loopStart counts frames: 0.5 s * 16000 = 8000.
    // The adpcm options play no part on that path.
    const nalodec::EncodedSound encoded = c.layout.codec == sound::CODEC_ADPCM
                                              ? nalodec::EncodeAdpcm(piece, 2, c.layout.samplesPerBlock, adpcm)
                                              : nalodec::EncodePcm16(piece, 2);
    nalodec::StreamLayout layout = c.layout;
    layout.channels = 2;
    layout.sampleRate = RATE;
    // Taken from the encoder, as the count depends on the piece's length and on the padding of its
    // last block.
    layout.blockCount = encoded.blockCount;
    // Compared inside EXPECT_TRUE, so a mismatch reports false instead of printing elements of two
    // long vectors.
    EXPECT_TRUE(ReadBytes(PathOf(c.output)) == nalodec::BuildSoundFile(layout, encoded.data));

    std::string snr = c.snrText != nullptr ? c.snrText : "";
    if (c.snrText == nullptr) {
        char text[32];
        // Formats the ratio with one decimal, as the tool prints it: 45.23 becomes "45.2 dB".
        // PCM16 rows skip this and expect the word "exact".
        std::snprintf(text, sizeof text, "%.1f dB", nalodec::SignalToNoiseDb(piece, encoded.predicted));
        snr = text;
    }
    // The newline in the pattern pins the end of the line, so extra digits or words after the
    // figure would fail.
    EXPECT_NE(encodeRun.out.find("round-trip SNR: " + snr + "\n"), std::string::npos) << encodeRun.out;
    if (c.loopText != nullptr) {
        EXPECT_NE(encodeRun.out.find(c.loopText), std::string::npos) << encodeRun.out;
    }

    // One pass through the playback engine gives the encoder's prediction, padding and all.
    const tooltest::ProcessResult decodeRun =
        tooltest::RunNalodec({"decode", PathOf(c.output), "-o", PathOf("back.wav")});
    ASSERT_EQ(decodeRun.exitCode, 0) << decodeRun.err;
    // ADPCM is lossy, so the yardstick is the encoder's prediction and not the piece. The lengths
    // must agree too, which brings the last block's padding into the check.
    EXPECT_TRUE(tooltest::ReadAudio(PathOf("back.wav")).samples == encoded.predicted);
}

// Loop times turn into blocks of 28 frames by rounding to the nearest. 1.1 s is frame 17600, block
// 628.57, so 629, which starts at frame 629 * 28 = 17612, or 1.100750 s. With 2 frames per block,
// block 20 starts at frame 40, or 0.002500 s. The snap's 5 ms are 80 frames, so block 571, 56
// frames before 573, is within reach. The last argument names each test after its row, so names
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Options, NalodecEncode,
    ::testing::Values(
        EncodeCase{"DefaultsToSeWaveAdpcmWithoutLoop", {}, {}, nullptr},
        // 1 s at 16000 Hz lies in block 16000 / 28 = 571.43, nearest 571.
        EncodeCase{"BgmStreamLoopingFromATime",
                   {"--kind", "bgmstream", "--loop-start", "1s"},
                   {.kind = sound::SoundFileKind::BgmStream, .loopStart = 571},
                   nullptr,
                   "loop from block 571, frame 15988 at 0.999250 s (asked 1s, moved to the nearest block boundary)\n"
                   "loop passes: every pass decodes as the first\n"},
        // 0.6 s is frame 9600, block 342.86: the nearest boundary is the later one.
        EncodeCase{"TimeMovesToTheNearerBoundary",
                   {"--loop-start", "0.6s", "--effort", "fast"},
                   {.loopStart = 343},
                   nullptr,
                   "loop from block 343, frame 9604 at 0.600250 s",
                   {.effort = nalodec::Effort::Fast}},
        EncodeCase{"SmallBlocksLoopingFromABlock",
                   {"--frames-per-block", "2", "--loop-start=20", "--effort=best"},
                   {.samplesPerBlock = 2, .loopStart = 20},
                   nullptr,
                   "loop from block 20, frame 40 at 0.002500 s\n",
                   {.effort = nalodec::Effort::Best}},
        // The chords ring on at 1.1 s; entered from the faded end, the passes differ.
        EncodeCase{"LoopPassesMayDifferWhenAsked",
                   {"--loop-start", "1.1s", "--no-exact-loop"},
                   {.loopStart = 629},
                   nullptr,
                   "loop passes: later passes differ from the first by up to ",
                   {.exactLoop = false}},
        // The piece ends on a faded chord, and so does its first chord just before frame
        // 16000: block 571 joins smoothly, the new chord's attack in 573 does not.
        EncodeCase{"SnapMovesToTheSmoothestJoin",
                   {"--loop-start", "573", "--loop-snap"},
                   {.loopStart = 571},
                   nullptr,
                   "loop from block 571, frame 15988 at 0.999250 s (asked 573, block 573; snapped to the smoothest "
                   "join within 5 ms)\n"},
        // The kind follows the output's extension, in any case, unless --kind names it.
        EncodeCase{"KindFromTheExtension",
                   {"--effort", "fast"},
                   {.kind = sound::SoundFileKind::BgmStream},
                   nullptr,
                   "piece.BGM: BGMStream, ADPCM",
                   {.effort = nalodec::Effort::Fast},
                   "piece.BGM"},
        EncodeCase{"KindNamedOverTheExtension",
                   {"--kind", "SeWave", "--codec", "PCM16"},
                   {.codec = sound::CODEC_PCM16, .samplesPerBlock = 1},
                   "exact",
                   nullptr,
                   {},
                   "piece.bgm"},
        // A loop start as minutes and seconds, or as seconds without a unit, is a time.
        EncodeCase{"LoopStartAsMinutesAndSeconds",
                   {"--loop-start", "0:00.6", "--effort", "fast"},
                   {.loopStart = 343},
                   nullptr,
                   "loop from block 343, frame 9604 at 0.600250 s (asked 0:00.6, moved to the nearest block boundary)",
                   {.effort = nalodec::Effort::Fast}},
        EncodeCase{"LoopStartAsBareSeconds",
                   {"--loop-start", "1.1", "--effort", "FAST"},
                   {.loopStart = 629},
                   nullptr,
                   "loop from block 629, frame 17612 at 1.100750 s (asked 1.1, moved",
                   {.effort = nalodec::Effort::Fast}},
        EncodeCase{"Pcm16IsExact",
                   {"--codec", "pcm16", "--loop-start", "0.5s"},
                   {.codec = sound::CODEC_PCM16, .samplesPerBlock = 1, .loopStart = 8000},
                   "exact",
                   "loop passes: every pass decodes as the first\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Played through the decoder's engine with three extra passes, the loop section sounds
// exactly as on the first pass each time: the output is the stream and then three copies
// of its loop section, as the encoder predicted them.
struct LoopedCase {
    const char* name;
    // Has to agree with the channel count that make synthesises, as the piece is split into frames
    // by it.
    unsigned channels;
    // Seconds with a one-letter unit at the end; the test strips that last character to get the
    // number, so a bare number or m:ss would not work here.
    const char* loopStart;
    nalodec::Effort effort;
    // Called inside the test, so the samples are not synthesised when the table is built.
    std::function<std::vector<std::int16_t>()> make;
};

void PrintTo(const LoopedCase& c, std::ostream* os) { *os << c.name; }

class NalodecLoopedPlayback : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<LoopedCase> {};

// Builds the expected playback from a single reference encoding and compares it with the tool's
// decoded output, sample for sample.
TEST_P(NalodecLoopedPlayback, EveryPassSoundsAsTheFirst) {
    const LoopedCase& c = GetParam();
    const std::vector<std::int16_t> piece = c.make();
    ASSERT_TRUE(tooltest::WriteSixteenBitWav(PathOf("piece.wav"), c.channels, RATE, piece));
    // Spells the enum as the option's word; any value other than Fast and Default becomes "best".
    const std::string effort = c.effort == nalodec::Effort::Fast      ? "fast"
                               : c.effort == nalodec::Effort::Default ? "default"
                                                                      : "best";
    const tooltest::ProcessResult encodeRun = tooltest::RunNalodec(
        {"encode", PathOf("piece.wav"), "-o", PathOf("piece.sew"), "--loop-start", c.loopStart, "--effort", effort});
    ASSERT_EQ(encodeRun.exitCode, 0) << encodeRun.err;
    // --loop-count counts the extra passes, so the loop section is heard four times in all.
    const tooltest::ProcessResult decodeRun =
        tooltest::RunNalodec({"decode", PathOf("piece.sew"), "-o", PathOf("back.wav"), "--loop-count", "3"});
    ASSERT_EQ(decodeRun.exitCode, 0) << decodeRun.err;

    // Copies all but the last character: "0.31s" gives "0.31".
    const std::string seconds(c.loopStart, std::strlen(c.loopStart) - 1);
    // The block count rounds up, since a partly filled last block is still a block: 12000 frames
    // give (12000 + 27) / 28 = 429. The cast is needed because braces refuse the narrowing from
    // size_t.
    const nalodec::StreamShape shape{c.channels, RATE, 28,
                                     static_cast<std::uint32_t>((piece.size() / c.channels + 27) / 28)};
    // For example 0.31 s is frame 4960, block 177.14, so the loop starts at block 177.
    const auto loopStart = static_cast<std::int32_t>(nalodec::NearestBlockBoundary(std::stod(seconds), shape));
    // 28 frames per block and the other options left at their defaults match the tool's run above,
    // which names only the loop start and the effort.
    const nalodec::EncodedSound encoded =
        nalodec::EncodeAdpcm(piece, c.channels, 28, {.effort = c.effort, .loopStart = loopStart});
    std::vector<std::int16_t> expected = encoded.predicted;
    // Samples are interleaved, so the offset is blocks * 28 * channels: block 177 in mono is
    // sample 4956, block 286 in six channels is sample 48048.
    const auto loopSection = encoded.predicted.begin() + static_cast<std::ptrdiff_t>(loopStart) * 28 * c.channels;
    // The source range lies in encoded.predicted, not in expected, whose growth may reallocate and
    // would invalidate iterators into it.
    for (int pass = 0; pass < 3; ++pass) expected.insert(expected.end(), loopSection, encoded.predicted.end());
    EXPECT_TRUE(tooltest::ReadAudio(PathOf("back.wav")).samples == expected);
}

// Each effort is paired with another channel count. The loops start at blocks 177, 400 and 286;
// 0.7 s is frame 11200, exactly 400 blocks, so that one needs no rounding.
INSTANTIATE_TEST_SUITE_P(
    ChannelsAndEfforts, NalodecLoopedPlayback,
    ::testing::Values(LoopedCase{"MonoFast", 1, "0.31s", nalodec::Effort::Fast,
                                 [] {
                                     return nalodec::SynthesiseSineMix(RATE, 1, 12000, {97, 440, 2500}, 0.8);
                                 }},
                      LoopedCase{"StereoChordsDefault", 2, "0.7s", nalodec::Effort::Default,
                                 [] { return nalodec::SynthesiseChordPiece(RATE, 2); }},
                      LoopedCase{"SixChannelsBest", 6, "0.5s", nalodec::Effort::Best,
                                 [] {
                                     return nalodec::SynthesiseSineMix(RATE, 6, 12000, {180, 1320, 5100}, 0.9);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever libsndfile reads is turned into 16 bits: rounded, and clipped where a float
// file holds more than full scale.
struct InputCase {
    const char* name;
    // The extension should fit the container in format, since both describe the same file.
    const char* file;
    int format;
    // Fractions of full scale, where 1.0 stands for 32768 steps of 16 bits.
    std::vector<double> samples;
    std::vector<std::int16_t> expected;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class NalodecEncodeInput : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<InputCase> {};

// Encodes to PCM16, whose data are the samples themselves, so the conversion of the input can be
// read straight from the file without decoding.
TEST_P(NalodecEncodeInput, StoresTheSamplesAsSixteenBits) {
    const InputCase& c = GetParam();
    ASSERT_TRUE(tooltest::WriteAudio(PathOf(c.file), c.format, 1, 8000, c.samples));
    const tooltest::ProcessResult run =
        tooltest::RunNalodec({"encode", PathOf(c.file), "-o", PathOf("out.sew"), "--codec", "pcm16"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<std::uint8_t> file = ReadBytes(PathOf("out.sew"));
    // A 48-byte header and two bytes per mono sample: six samples make 60 bytes. It is an ASSERT
    // because the loop below indexes up to that size.
    ASSERT_EQ(file.size(), 48 + 2 * c.expected.size());
    // Joins two bytes, low byte first, and goes through uint16_t to int16_t to restore the sign:
    // 0x00 0x80 is 0x8000, which is -32768.
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(static_cast<std::int16_t>(static_cast<std::uint16_t>(file[48 + 2 * i] | file[49 + 2 * i] << 8)),
                  c.expected[i])
            << "sample " << i;
}

// 0.5 * 32768 is 16384, while 1.0 would be 32768, one more than 16 bits hold, and is clipped to
// 32767; -1.0 fits as -32768. The 24-bit row lies between two steps on purpose: 1000.4 goes down
// to 1000, and -1000.6 goes away from zero to -1001, which cutting off the fraction would not
// give.
INSTANTIATE_TEST_SUITE_P(Formats, NalodecEncodeInput,
                         ::testing::Values(InputCase{"FloatWavBeyondFullScale",
                                                     "in.wav",
                                                     SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                                     {1.5, -1.5, 0.5, -0.25, 0.0, 1.0},
                                                     {32767, -32768, 16384, -8192, 0, 32767}},
                                           InputCase{"SixteenBitFlac",
                                                     "in.flac",
                                                     SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                                     {-1.0, 12345 / 32768.0, -1 / 32768.0},
                                                     {-32768, 12345, -1}},
                                           InputCase{"TwentyFourBitWavRounds",
                                                     "in.wav",
                                                     SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                                                     {1000.4 / 32768.0, 1000.6 / 32768.0, -1000.6 / 32768.0},
                                                     {1000, 1001, -1001}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
