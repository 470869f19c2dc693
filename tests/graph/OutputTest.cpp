// What the decoder delivers into a real graph: the PCM of every buffer, byte for byte,
// with the stamps, lengths and discontinuity marks of the playback rules, for both
// codecs, one to six channels, loop points and the user's loop settings.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "fixtures/SoundFixtures.h"
#include "tests/support/graph/GraphChains.h"
#include "tests/support/graph/GraphTest.h"
#include "tests/support/filters/Pins.h"
#include "tests/support/graph/PlanComparison.h"
#include "tests/support/graph/PlaybackGraph.h"
#include "tests/support/graph/PlaybackPlan.h"
#include "tests/support/graph/PredictingBlocks.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/filters/RecordingSink.h"
#include "tests/support/filters/SampleCapture.h"

namespace graphtest {
namespace {

using fixtures::HeaderKind;
using fixtures::HeaderParams;
using sound::CODEC_PCM16;
using testsupport::SinkRecord;

// Buffers compared for a stream that never ends.
constexpr std::size_t ENDLESS_BUFFERS = 10;

// One stream with the loop settings it is played under. An empty optional means that the value is
// not set at all, which is a different case from writing a zero.
struct OutputCase {
    const char* name;
    HeaderParams params;
    std::optional<int> loopCount;  // written to the registry as decimal text
    std::optional<int> forceLoop;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// Produces the decoder's side of a case, while AsPlanSettings produces the expected side. The two
// must describe the same settings, or the plan and the playback differ for a reason that is not
// the decoder's. A count of -3 is passed on as the text "-3".
LoopSettings AsRegistryText(const OutputCase& c) {
    LoopSettings settings;
    if (c.loopCount) settings.loopCount = std::to_string(*c.loopCount);
    if (c.forceLoop) settings.forceLoop = std::to_string(*c.forceLoop);
    return settings;
}

// A value that is not set counts as 0 here: no repeats and no forced loop. Any nonzero forceLoop
// counts as on.
PlanSettings AsPlanSettings(const OutputCase& c) { return {c.loopCount.value_or(0), c.forceLoop.value_or(0) != 0}; }

// What the output pin's connection carries: the format derived from the header.
::testing::AssertionResult CarriesFormatOf(IPin* output, const HeaderParams& params) {
    // ConnectionMediaType fills this with a copy that belongs to the caller, including a
    // separately allocated format block, so each path after a successful call has to free it.
    AM_MEDIA_TYPE type{};
    HRESULT hr = output->ConnectionMediaType(&type);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "ConnectionMediaType 0x" << std::hex << hr;
    sound::WaveFormat expected{};
    // The expected format comes from the same parameters that made the file's header, without
    // going through the graph.
    fixtures::MakeDecoder(params).DeriveWaveFormat(expected);
    // The size test stands before memcmp so that a shorter format block is not read past its end.
    // A longer one is accepted if it begins with the expected structure.
    bool matches = type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM &&
                   type.formattype == FORMAT_WaveFormatEx && type.cbFormat >= sizeof(expected) &&
                   std::memcmp(type.pbFormat, &expected, sizeof(expected)) == 0;
    // The comparison above is finished, so the block can go now, before the two ways out.
    if (type.pbFormat) CoTaskMemFree(type.pbFormat);
    if (type.pUnk) type.pUnk->Release();
    if (!matches) return ::testing::AssertionFailure() << "the output type is not the header's PCM format";
    return ::testing::AssertionSuccess();
}

class Output : public GraphTest, public ::testing::WithParamInterface<OutputCase> {};

// The plan is worked out from the file's bytes and the case's settings, and the captured buffers
// must equal it. Streams that end are compared whole. Endless ones are compared over their first
// ENDLESS_BUFFERS buffers and then stopped, because they never report completion.
TEST_P(Output, CapturedBuffersAreThePlannedOnes) {
    const OutputCase& c = GetParam();
    // Must stand before the chain is built, because the decoder reads the settings when its input
    // connects.
    ScopedLoopSettings settings(AsRegistryText(c));
    // The blocks are changed before the file is written, and the plan below reads them back from
    // the same file, so both sides decode the same data.
    testsupport::TempFile file(WithPredictionInEveryBlock(fixtures::MakeRandomFile(c.params, 2024)));
    ASSERT_TRUE(file.Written());
    const PlaybackPlan plan = PlanPlayback(file.Bytes(), AsPlanSettings(c), 1000);
    ASSERT_TRUE(plan.accepted);

    PlaybackGraph graph;
    // The capture has room for four buffers more than planned, so that surplus buffers are kept
    // and make the comparison fail instead of going unseen.
    ComPtr<SampleCapture> capture = SampleCapture::Create(plan.ends ? plan.buffers.size() + 4 : ENDLESS_BUFFERS);
    DecoderChain chain;
    ASSERT_HR(S_OK, BuildCaptureChain(graph, file.Path(), capture.Get(), chain));
    EXPECT_TRUE(CarriesFormatOf(chain.DecoderOutput().Get(), c.params));

    // With no clock the buffers arrive as fast as they are decoded, so cases that last seconds do
    // not take seconds.
    ASSERT_HR(S_OK, graph.RemoveClock());
    ASSERT_HR(S_OK, graph.Run());
    if (plan.ends) {
        ASSERT_HR(S_OK, graph.WaitForCompletion());
        EXPECT_TRUE(SamplesMatchPlan(capture->Samples(), plan.buffers));
    } else {
        // Completion never comes for an endless stream, so the test waits for a number of buffers
        // instead.
        ASSERT_TRUE(capture->WaitForCount(ENDLESS_BUFFERS, PLAYBACK_LIMIT));
        // Ends the delivery before the samples are read; nothing else would end it.
        ASSERT_HR(S_OK, graph.Stop());
        EXPECT_TRUE(SamplesMatchPlan(capture->Samples(), plan.buffers, ENDLESS_BUFFERS));
    }
}

// Buffers per pass follow from the rate: 8000 Hz at 16 frames a block gives 125 blocks,
// 22050 Hz at 28 gives 196, 44100 Hz at 254 gives 43; PCM gives a quarter of the rate.
const OutputCase OUTPUT_CASES[] = {
    {"AdpcmMono", {.channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 300}, {}, {}},
    {"AdpcmMonoWholeBuffersOnly",
     {.channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 375},
     {},
     {}},
    {"AdpcmStereoLoopPointPlayedTwice", {.channels = 2, .blockCount = 500, .loopStart = 150}, 1, {}},
    {"AdpcmOneBlockPerBufferWhenSlow",
     {.channels = 1, .samplesPerBlock = 254, .sampleRate = 100, .blockCount = 5},
     {},
     {}},
    {"AdpcmSixChannels", {.channels = 6, .samplesPerBlock = 254, .sampleRate = 44100, .blockCount = 100}, {}, {}},
    {"AdpcmDataAfterAGap", {.channels = 2, .blockCount = 250, .dataOffset = 200}, {}, {}},
    {"BgmStreamAdpcmLoopPointPlayedThrice",
     {.kind = HeaderKind::BgmStream, .channels = 2, .blockCount = 300, .loopStart = 250},
     2,
     {}},
    {"BgmStreamPcmStereo",
     {.kind = HeaderKind::BgmStream,
      .codec = CODEC_PCM16,
      .channels = 2,
      .samplesPerBlock = 1,
      .sampleRate = 11025,
      .blockCount = 6000},
     {},
     {}},
    {"PcmMono",
     {.codec = CODEC_PCM16, .channels = 1, .samplesPerBlock = 1, .sampleRate = 8000, .blockCount = 5000},
     {},
     {}},
    {"PcmStereoLoopPointPlayedTwice",
     {.codec = CODEC_PCM16,
      .channels = 2,
      .samplesPerBlock = 1,
      .sampleRate = 11025,
      .blockCount = 6000,
      .loopStart = 1000},
     1,
     {}},
    {"PcmThreeChannelsRateAdjusted",
     {.codec = CODEC_PCM16,
      .channels = 3,
      .samplesPerBlock = 1,
      .sampleRate = 0x80001F40,
      .rateAdjust = 0,
      .blockCount = 3000},
     {},
     {}},
    {"PcmFourChannelsWholeStreamTwice",
     {.codec = CODEC_PCM16, .channels = 4, .samplesPerBlock = 1, .sampleRate = 8000, .blockCount = 2500},
     1,
     {}},
    {"PcmFiveChannels",
     {.codec = CODEC_PCM16, .channels = 5, .samplesPerBlock = 1, .sampleRate = 12000, .blockCount = 3500},
     {},
     {}},
    {"NegativeLoopCountPlaysOnce", {.channels = 2, .blockCount = 400, .loopStart = 100}, -3, {}},
    {"ForceLoopWithoutLoopPointPlaysOnce",
     {.channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 300},
     4,
     1},
    {"ForceLoopRepeatsTheLoopSection", {.channels = 2, .blockCount = 500, .loopStart = 200}, 3, 1},
    {"ForceLoopFromBlockZeroFlagsEveryPass",
     {.codec = CODEC_PCM16,
      .channels = 1,
      .samplesPerBlock = 1,
      .sampleRate = 8000,
      .blockCount = 3000,
      .loopStart = 0},
     {},
     1},
};

// A buffer holds the whole blocks that fit a quarter of a second, and at least one. 300 blocks at
// 125 a buffer give 125, 125 and 50, while 375 give three full buffers with no short one. At 100
// Hz a quarter second is 25 frames, less than one block of 254, so each buffer takes one block.
// With 500 blocks, a loop start of 150 and a loop count of 1, the stream plays 500 + 350 = 850
// blocks.
INSTANTIATE_TEST_SUITE_P(Streams, Output, ::testing::ValuesIn(OUTPUT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Only our own sink counts end-of-stream calls: the graph merges them into one event.
class EndOfStream : public GraphTest, public ::testing::WithParamInterface<OutputCase> {};

// Waits for completion, then keeps watching for a while, and only then reads the records. One
// end-of-stream that is also the last record means that no buffer followed it and that it was not
// sent once per pass.
TEST_P(EndOfStream, ComesOnceAfterTheLastBuffer) {
    const OutputCase& c = GetParam();
    ScopedLoopSettings settings(AsRegistryText(c));
    testsupport::TempFile file(WithPredictionInEveryBlock(fixtures::MakeRandomFile(c.params, 77)));
    const PlaybackPlan plan = PlanPlayback(file.Bytes(), AsPlanSettings(c), 1000);
    // The test waits for completion, so a case that loops for ever does not belong in its list.
    ASSERT_TRUE(plan.ends);

    PlaybackGraph graph;
    ComPtr<RecordingSink> sink = RecordingSink::Create(RecordingSink::Role::Renderer);
    DecoderChain chain;
    ASSERT_HR(S_OK, BuildRecordingChain(graph, file.Path(), sink.Get(), chain));
    ASSERT_HR(S_OK, graph.RemoveClock());
    ASSERT_HR(S_OK, graph.Run());
    // If completion does not come in time, the failure message shows what the sink has recorded so
    // far.
    ASSERT_HR(S_OK, graph.WaitForCompletion()) << sink->Describe();
    // A second end-of-stream would follow the first at once.
    EXPECT_FALSE(sink->WaitFor(
        [](const std::vector<SinkRecord>& events) {
            // The wait succeeds only when a second end-of-stream turns up, so a correct run spends
            // the full 300 ms here.
            return std::count_if(events.begin(), events.end(),
                                 [](const SinkRecord& e) { return e.kind == SinkRecord::Kind::EndOfStream; }) > 1;
        },
        std::chrono::milliseconds(300)));

    // Copied after the wait, so that anything that came late is in the list as well.
    std::vector<SinkRecord> events = sink->Records();
    // Guards the call to back() below, which is not allowed on an empty vector.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(SinkRecord::Kind::EndOfStream, events.back().kind);
    EXPECT_EQ(1u, sink->CountOf(SinkRecord::Kind::EndOfStream));
    EXPECT_TRUE(SamplesMatchPlan(sink->Samples(), plan.buffers));
}

// A short stream can end while the graph is still pausing the decoder.
const OutputCase ENDING_CASES[] = {
    {"SingleBuffer",
     {.codec = CODEC_PCM16, .channels = 1, .samplesPerBlock = 1, .sampleRate = 8000, .blockCount = 100},
     {},
     {}},
    {"OnePass", {.channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 300}, {}, {}},
    {"LoopedPasses",
     {.codec = CODEC_PCM16,
      .channels = 2,
      .samplesPerBlock = 1,
      .sampleRate = 8000,
      .blockCount = 2500,
      .loopStart = 700},
     2,
     {}},
    {"ForceLoopWithoutLoopPoint", {.channels = 2, .blockCount = 250}, {}, 1},
};

// 100 frames fill only part of a 2000-frame buffer, so the first case ends with its first
// delivery. The looped case plays 2500 frames and then 1800 from frame 700 on, twice, 6100 in all,
// with one end-of-stream for the three passes. The last case forces a loop on a stream without a
// loop point, which still ends after one pass.
INSTANTIATE_TEST_SUITE_P(Streams, EndOfStream, ::testing::ValuesIn(ENDING_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings are read when the input connects: a change reaches the next connection,
// not the stream already connected.
using LoopSettingsRead = GraphTest;

// Plays one file twice through one decoder. The count of 2 is written after the first connection,
// so the first run must give a single pass of 300 blocks. After reconnecting, the run must give
// 300 + 200 + 200 = 700 blocks.
TEST_F(LoopSettingsRead, AtTheNextConnectionNotDuringTheCurrentOne) {
    const HeaderParams params{
        .channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 300, .loopStart = 100};
    testsupport::TempFile file(fixtures::MakeRandomFile(params, 9));
    ScopedLoopSettings settings;

    PlaybackGraph graph;
    ComPtr<SampleCapture> capture = SampleCapture::Create();
    DecoderChain chain;
    ASSERT_HR(S_OK, BuildCaptureChain(graph, file.Path(), capture.Get(), chain));
    // Written between connecting and running, so a decoder that read the settings at the start of
    // playback would fail the first comparison.
    settings.Write("LoopCount", "2");
    ASSERT_HR(S_OK, graph.RemoveClock());
    ASSERT_HR(S_OK, graph.Run());
    ASSERT_HR(S_OK, graph.WaitForCompletion());
    EXPECT_TRUE(SamplesMatchPlan(capture->Samples(), PlanPlayback(file.Bytes(), {}, 1000).buffers));
    // Completion does not stop the graph, and the pins can be disconnected only once it is
    // stopped.
    ASSERT_HR(S_OK, graph.Stop());

    // Reconnect the same file: now it loops twice.
    ComPtr<IPin> sourceOutput = PeerOf(chain.DecoderInput().Get());
    // The source's pin was looked up beforehand because the decoder's input no longer leads to it
    // once disconnected. Each end needs its own Disconnect.
    ASSERT_HR(S_OK, graph.Builder()->Disconnect(sourceOutput.Get()));
    ASSERT_HR(S_OK, graph.Builder()->Disconnect(chain.DecoderInput().Get()));
    // Only the input is reconnected. The output stays connected to the capture, since the same
    // file gives the same PCM format.
    ASSERT_HR(S_OK, graph.ConnectDirect(sourceOutput.Get(), chain.DecoderInput().Get()));
    // Removes the buffers of the first run, which would otherwise stand in front of those compared
    // below.
    capture->Clear();
    ASSERT_HR(S_OK, graph.Run());
    ASSERT_HR(S_OK, graph.WaitForCompletion());
    EXPECT_TRUE(SamplesMatchPlan(capture->Samples(), PlanPlayback(file.Bytes(), {.loopCount = 2}, 1000).buffers));
}

}  // namespace
}  // namespace graphtest
