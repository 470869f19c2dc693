// "nalodec info" on files made by code: the worked example headers of both kinds, a
// PCM16 stream, and a stream too long for 32-bit byte counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fixtures/SoundFixtures.h"
#include "tests/sound/WorkedExample.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"

namespace {

// Writes a sound file made in memory to a scratch directory, runs the tool's info command on it
// and compares the whole of stdout with a fixed text. The table at the end holds the file's bytes
// beside the expected text, and one test body takes both through the same steps. Where a case
// needs sound data behind a ready-made header, this helper appends filler bytes; their value does
// not matter to the report, which shows sizes, times and rates but no samples. Other cases take a
// complete file or a bare header from the fixtures.
fixtures::Bytes WithData(std::span<const std::uint8_t> header, std::size_t dataBytes) {
    // Sized for both parts at once, so the copy below replaces just the leading filler and cannot
    // run past the end: a 48-byte header and 3600 data bytes give 3648.
    fixtures::Bytes file(header.size() + dataBytes, 0x11);
    std::copy(header.begin(), header.end(), file.begin());
    return file;
}

struct InfoCase {
    // Becomes part of the test's name through the generator below, so it must be unique in the
    // suite and hold only letters, digits and underscores.
    const char* name;
    // The complete content written to disk. It may be shorter than its header claims, which lets
    // the cases with billions of data bytes get by with 48 bytes on disk.
    fixtures::Bytes file;
    // Complete stdout, column padding and last newline included; any change to the layout of the
    // report has to be made in each case.
    const char* expected;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it, a failure message would show the case as raw bytes.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

// The scratch directory already is a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class NalodecInfo : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(NalodecInfo, DescribesTheStream) {
    const InfoCase& c = GetParam();
    // The same name without an extension serves both kinds of file, so the kind in the report has
    // to come from the content.
    WriteFile("stream", c.file);
    const tooltest::ProcessResult run = tooltest::RunNalodec({"info", PathOf("stream")});
    // A run that did not finish ends the test here, before its output is compared.
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Holds for the cut-off streams too: a file shorter than its header claims is described on
    // stdout and still counts as success, with no warning on stderr.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.expected);
}

// In the worked examples a block of 28 frames takes 3600 / 120 = 30 bytes, so the bitrate is 30 *
// 8 * 22050 / 28 = 189000 bit/s. Times are cut to milliseconds, not rounded: the loop of 100
// blocks lasts 2800 / 22050 = 0.12698 s and is shown as 0.126. For a cut-off stream, the duration
// and bitrate still follow the block count in the header, not what the file holds. In the last
// case the loop start of -2 is read as the unsigned block 4294967294, which leaves one block
// before the end at 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Streams, NalodecInfo,
    ::testing::Values(InfoCase{"SeWaveExample", WithData(soundtest::SEWAVE_EXAMPLE, 3600),
                               "kind:        SeWave\n"
                               "codec:       ADPCM, 28 frames per block\n"
                               "channels:    2\n"
                               "rate:        22050 Hz\n"
                               "blocks:      120\n"
                               "loop point:  block 20, frame 560, 0:00:00.025\n"
                               "loop length: 100 blocks, 0:00:00.126\n"
                               "data offset: 48\n"
                               "sound data:  3600 bytes\n"
                               "file size:   3648 bytes\n"
                               "bitrate:     189.0 kbit/s\n"
                               "duration:    0:00:00.152\n"
                               "played:      0:00:00.152 (1 pass)\n"},
                      InfoCase{"BgmStreamExample", WithData(soundtest::BGMSTREAM_EXAMPLE, 3600),
                               "kind:        BGMStream\n"
                               "codec:       ADPCM, 28 frames per block\n"
                               "channels:    2\n"
                               "rate:        22050 Hz\n"
                               "blocks:      120\n"
                               "loop point:  block 20, frame 560, 0:00:00.025\n"
                               "loop length: 100 blocks, 0:00:00.126\n"
                               "data offset: 48\n"
                               "sound data:  3600 bytes\n"
                               "file size:   3648 bytes\n"
                               "bitrate:     189.0 kbit/s\n"
                               "duration:    0:00:00.152\n"
                               "played:      0:00:00.152 (1 pass)\n"},
                      // The effective rate drops bit 31; the data lies away from the header.
                      InfoCase{"Pcm16WithoutLoopPoint",
                               fixtures::MakeRandomFile({.kind = fixtures::HeaderKind::BgmStream,
                                                         .codec = sound::CODEC_PCM16,
                                                         .channels = 1,
                                                         .samplesPerBlock = 1,
                                                         .sampleRate = 0x80000000u + 8000,
                                                         .blockCount = 12345,
                                                         .dataOffset = 64},
                                                        3),
                               "kind:        BGMStream\n"
                               "codec:       PCM16\n"
                               "channels:    1\n"
                               "rate:        8000 Hz\n"
                               "blocks:      12345\n"
                               "loop point:  none\n"
                               "data offset: 64\n"
                               "sound data:  24690 bytes\n"
                               "file size:   24754 bytes\n"
                               "bitrate:     128.0 kbit/s\n"
                               "duration:    0:00:01.543\n"
                               "played:      0:00:01.543 (1 pass)\n"},
                      // An hour of 6 channels at 100 kHz: 4.32e9 bytes, beyond 32 bits. Only the header
                      // is in the file.
                      InfoCase{"HourLongStreamCutOffAfterItsHeader",
                               fixtures::MakeHeader({.codec = sound::CODEC_PCM16,
                                                     .channels = 6,
                                                     .samplesPerBlock = 1,
                                                     .sampleRate = 100000,
                                                     .blockCount = 360000000,
                                                     .loopStart = 1000,
                                                     .dataLimit = 0xFFFFFFFFu}),
                               "kind:        SeWave\n"
                               "codec:       PCM16\n"
                               "channels:    6\n"
                               "rate:        100000 Hz\n"
                               "blocks:      360000000\n"
                               "loop point:  block 1000, frame 1000, 0:00:00.010\n"
                               "loop length: 359999000 blocks, 0:59:59.990\n"
                               "data offset: 48\n"
                               "sound data:  4320000000 bytes (the file holds only 0)\n"
                               "cut off:     the header claims 360000000 blocks, the file holds 0\n"
                               "file size:   48 bytes\n"
                               "bitrate:     9600.0 kbit/s\n"
                               "duration:    1:00:00.000\n"
                               "played:      1:00:00.000 (1 pass)\n"},
                      // With all but the top block count, a loop start of -2 lies in the stream.
                      InfoCase{"LoopPointAboveTwoToThe31",
                               fixtures::MakeHeader({.codec = sound::CODEC_PCM16,
                                                     .channels = 1,
                                                     .samplesPerBlock = 1,
                                                     .sampleRate = 100000,
                                                     .blockCount = 0xFFFFFFFFu,
                                                     .loopStart = -2,
                                                     .dataLimit = 0xFFFFFFFFu}),
                               "kind:        SeWave\n"
                               "codec:       PCM16\n"
                               "channels:    1\n"
                               "rate:        100000 Hz\n"
                               "blocks:      4294967295\n"
                               "loop point:  block 4294967294, frame 4294967294, 11:55:49.672\n"
                               "loop length: 1 blocks, 0:00:00.000\n"
                               "data offset: 48\n"
                               "sound data:  8589934590 bytes (the file holds only 0)\n"
                               "cut off:     the header claims 4294967295 blocks, the file holds 0\n"
                               "file size:   48 bytes\n"
                               "bitrate:     1600.0 kbit/s\n"
                               "duration:    11:55:49.672\n"
                               "played:      11:55:49.672 (1 pass)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
