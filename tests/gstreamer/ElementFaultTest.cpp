// Broken files never crash or hang a pipeline: a header we cannot play is an error that
// says why, a stream cut off plays its whole blocks, warns and ends; and a thousand state
// cycles leave nothing behind.
#include <gtest/gtest.h>

#include "tests/gstreamer/GstTestSupport.h"
#include "tests/gstreamer/SeekReference.h"

namespace gsttest {
namespace {

using fixtures::HeaderKind;
using fixtures::HeaderParams;

const HeaderParams GOOD{.channels = 2, .blockCount = 120, .loopStart = 40};

Bytes Good() { return fixtures::MakeRandomFile(GOOD, 9); }
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}
Bytes Header(HeaderParams params) {
    if (params.blockCount == 0 && params.dataLimit == std::nullopt) params.dataLimit = 4096;
    return fixtures::MakeRandomFile(params, 9);
}

enum class Outcome {
    Error,        // an error message, whose text holds `says`
    CutOff,       // a warning, then EOS, after the PCM of nalodec --allow-truncated
    CutOffEmpty,  // a warning and EOS, nothing played
};

struct FaultCase {
    const char* name;
    Bytes bytes;
    Outcome outcome;
    const char* says;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultTest : public ::testing::TestWithParam<std::tuple<FaultCase, Route>> {};

TEST_P(FaultTest, EndsWithinTheDeadlineSayingWhy) {
    const auto& [c, route] = GetParam();
    const std::string path = WriteScratch("broken.sew", c.bytes);
    const RunResult run = RunToEnd(route, path);
    ASSERT_FALSE(run.timedOut) << "the pipeline hung";
    const bool direct = route == Route::Direct || route == Route::DirectPush;
    switch (c.outcome) {
        case Outcome::Error:
            EXPECT_NE(run.error, "");
            // decodebin may fail before the element is made; the element's own words otherwise.
            if (direct) {
                EXPECT_NE(run.error.find(c.says), std::string::npos) << run.error;
            }
            EXPECT_TRUE(run.pcm.empty());
            break;
        case Outcome::CutOff: {
            const Bytes expected = ToolPcm(path, {"--allow-truncated"});
            EXPECT_EQ(run.error, "");
            EXPECT_TRUE(run.eos);
            EXPECT_NE(run.warning.find(c.says), std::string::npos) << run.warning;
            EXPECT_EQ(run.pcm.size(), expected.size());
            EXPECT_TRUE(run.pcm == expected);
            break;
        }
        case Outcome::CutOffEmpty:
            EXPECT_EQ(run.error, "");
            EXPECT_TRUE(run.eos);
            EXPECT_NE(run.warning.find(c.says), std::string::npos) << run.warning;
            EXPECT_TRUE(run.pcm.empty());
            break;
    }
}

// 30 bytes a block: 120 blocks from offset 48.
const FaultCase FAULTS[] = {
    {"Empty", {}, Outcome::Error, "too short"},
    {"ThreeBytes", {'S', 'e', 'W'}, Outcome::Error, "too short"},
    {"HeaderCutAt20", Cut(Good(), 20), Outcome::Error, "header is cut off after 20 bytes"},
    {"NineChannels", Header({.channels = 9, .blockCount = 10}), Outcome::Error, "9 channels, not 1 to 6"},
    {"UnknownCodec", Header({.codec = 7, .blockCount = 10}), Outcome::Error, "unknown codec 7"},
    {"EightBits", Header({.bitsPerSample = 8, .blockCount = 10}), Outcome::Error, "8 bits per sample"},
    {"NoBlocks", Header({.blockCount = 0}), Outcome::Error, "no blocks"},
    {"RateZero", Header({.sampleRate = 0, .blockCount = 10}), Outcome::Error, "sample rate 0 Hz"},
    {"RateTooHigh", Header({.sampleRate = 200000, .blockCount = 10}), Outcome::Error, "above 100000"},
    {"LoopPointOutside", Header({.blockCount = 10, .loopStart = 15}), Outcome::Error, "loop point 15 outside"},
    {"OddAdpcmFrames", Header({.samplesPerBlock = 27, .blockCount = 10}), Outcome::Error, "ADPCM needs an even"},
    {"PcmFramesNotOne", Header({.codec = sound::CODEC_PCM16, .samplesPerBlock = 2, .blockCount = 10}), Outcome::Error,
     "PCM16 needs 1"},
    {"BgmNineChannels", Header({.kind = HeaderKind::BgmStream, .channels = 9, .blockCount = 10}), Outcome::Error,
     "9 channels"},
    {"CutInsideABlock", Cut(Good(), 48 + 30 * 70 + 13), Outcome::CutOff, "the stream holds 70"},
    {"CutAtABlockEdge", Cut(Good(), 48 + 30 * 33), Outcome::CutOff, "the stream holds 33"},
    {"CutInTheFirstBlock", Cut(Good(), 48 + 7), Outcome::CutOffEmpty, "the stream holds 0"},
    {"HeaderAlone", Cut(Good(), 48), Outcome::CutOffEmpty, "the stream holds 0"},
};

INSTANTIATE_TEST_SUITE_P(Files, FaultTest,
                         ::testing::Combine(::testing::ValuesIn(FAULTS),
                                            ::testing::Values(Route::Direct, Route::DirectPush, Route::DecodebinPull,
                                                              Route::DecodebinPush)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    RouteName(std::get<1>(info.param));
                         });

// The same files pushed from an upstream that seeks, with a flushing seek into block 10
// once prerolled: a refused header still ends in its error, a stream cut off plays its whole
// blocks from the seek's frame on, as a seek into the blocks present plays them, and one
// with none ends with its warning; never a hang.
class FaultSeekTest : public ::testing::TestWithParam<std::tuple<FaultCase, Route>> {};

TEST_P(FaultSeekTest, PushedAndSoughtEndsWithinTheDeadline) {
    const auto& [c, route] = GetParam();
    const std::string path = WriteScratch("broken.sew", c.bytes);
    constexpr std::uint64_t SEEK_FRAME = 28 * 10 + 3;
    TestPipeline pipeline(route, path);
    const bool prerolled = pipeline.Preroll();
    EXPECT_EQ(prerolled, c.outcome != Outcome::Error);
    const bool sought = gst_element_seek_simple(
        pipeline.Pipeline(), GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
        static_cast<gint64>(gst_util_uint64_scale(SEEK_FRAME, GST_SECOND, GOOD.sampleRate)));
    const RunResult run = pipeline.Collect();
    ASSERT_FALSE(run.timedOut) << "the pipeline hung";
    switch (c.outcome) {
        case Outcome::Error:
            EXPECT_NE(run.error.find(c.says), std::string::npos) << run.error;
            EXPECT_TRUE(run.pcm.empty());
            break;
        case Outcome::CutOff: {
            // The stream as the blocks it holds, without the loop point when that is missing.
            const std::uint64_t present = (c.bytes.size() - 48) / 30;
            HeaderParams held = GOOD;
            held.blockCount = static_cast<std::uint32_t>(present);
            if (static_cast<std::uint64_t>(held.loopStart) >= present) held.loopStart = sound::NO_LOOP_POINT;
            EXPECT_TRUE(sought);
            EXPECT_EQ(run.error, "");
            EXPECT_TRUE(run.eos);
            EXPECT_NE(run.warning.find(c.says), std::string::npos) << run.warning;
            const Bytes expected = PcmFromSeek(held, c.bytes, 0, SEEK_FRAME, present * 28);
            EXPECT_EQ(run.pcm.size(), expected.size());
            EXPECT_TRUE(run.pcm == expected);
            break;
        }
        case Outcome::CutOffEmpty:
            EXPECT_EQ(run.error, "");
            EXPECT_TRUE(run.eos);
            EXPECT_TRUE(run.pcm.empty());
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FaultSeekTest,
                         ::testing::Combine(::testing::ValuesIn(FAULTS),
                                            ::testing::Values(Route::DirectPush, Route::DirectQueued)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    RouteName(std::get<1>(info.param));
                         });

// A stream cut off, looped: its whole blocks pass as often as nalodec --allow-truncated
// plays them, also without the loop point when that lies in the missing part.
TEST(CutOffLoopTest, LoopsTheBlocksPresentAsTheToolDoes) {
    struct Case {
        std::size_t bytes;
        int loopCount;
        const char* says;
    };
    const Case cases[] = {
        {48 + 30 * 70 + 13, 2, "the stream holds 70; playing those."},
        {48 + 30 * 30 + 1, 1, "without the loop point at block 40, which lies in the missing part"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteScratch("cut.sew", Cut(Good(), c.bytes));
        const Bytes expected = ToolPcm(path, {"--allow-truncated", "--loop-count", std::to_string(c.loopCount)});
        for (const Route route :
             {Route::Direct, Route::DirectPush, Route::DecodebinPull, Route::DecodebinPush, Route::Playbin}) {
            const RunResult run = RunToEnd(route, path, {.loopCount = c.loopCount});
            ASSERT_FALSE(run.timedOut) << RouteName(route);
            EXPECT_EQ(run.error, "") << RouteName(route);
            EXPECT_TRUE(run.eos) << RouteName(route);
            EXPECT_NE(run.warning.find(c.says), std::string::npos) << RouteName(route) << ": " << run.warning;
            EXPECT_EQ(run.pcm.size(), expected.size()) << RouteName(route);
            EXPECT_TRUE(run.pcm == expected) << RouteName(route);
        }
    }
}

// Not ours at all: decodebin finds no element for it and says so; ours never claims it.
TEST(NotOursTest, IsNotClaimed) {
    Bytes noise(5000);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919u >> 3);
    const std::string path = WriteScratch("noise.sew", noise);
    for (const Route route : {Route::DecodebinPull, Route::DecodebinPush}) {
        TestPipeline pipeline(route, path);
        bool created = false;
        g_signal_connect(pipeline.Pipeline(), "deep-element-added",
                         G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer data) {
                             GstElementFactory* factory = gst_element_get_factory(element);
                             if (factory && std::string(GST_OBJECT_NAME(factory)) == "naloaudiodec")
                                 *static_cast<bool*>(data) = true;
                         }),
                         &created);
        const RunResult run = pipeline.Collect();
        ASSERT_FALSE(run.timedOut);
        EXPECT_NE(run.error, "") << RouteName(route);
        EXPECT_FALSE(created) << RouteName(route);
    }
}

// NULL -> PLAYING -> NULL a thousand times, pulled and pushed: every cycle must end, and the
// leaks tracer (on for these tests) finds no object left alive at the end of the run.
TEST(StateCycleTest, AThousandCyclesEndAndLeaveNothing) {
    const std::string path = WriteScratch("cycle.sew", Good());
    for (const Route route : {Route::Direct, Route::DirectQueued}) {
        TestPipeline pipeline(route, path);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_TRUE(pipeline.SetState(GST_STATE_PLAYING)) << RouteName(route) << " cycle " << i;
            ASSERT_TRUE(pipeline.SetState(GST_STATE_NULL)) << RouteName(route) << " cycle " << i;
        }
    }
}

}  // namespace
}  // namespace gsttest
