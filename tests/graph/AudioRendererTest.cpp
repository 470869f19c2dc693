// As a media player would: RenderFile builds the whole graph by itself and the stream
// plays in real time through our decoder into the DirectSound renderer.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <chrono>
#include <thread>

#include "filter/FilterGuids.h"
#include "fixtures/SoundFixtures.h"
#include "tests/support/graph/GraphChains.h"
#include "tests/support/graph/GraphTest.h"
#include "tests/support/graph/LoopSettingsKey.h"
#include "tests/support/filters/Pins.h"
#include "tests/support/graph/PlaybackGraph.h"
#include "tests/support/graph/PlaybackPlan.h"
#include "tests/support/filters/SampleCapture.h"
#include "tests/support/filters/TempFile.h"
#include "winsupport/Watchdog.h"

namespace graphtest {
namespace {

using AudioRenderer = GraphTest;

TEST_F(AudioRenderer, RenderFilePlaysThroughOurDecoderInRealTime) {
    // One second of stereo ADPCM at 22050 Hz, with a loop point played once more.
    const fixtures::HeaderParams params{.channels = 2, .blockCount = 590, .loopStart = 490};
    ScopedLoopSettings settings({.loopCount = "1"});
    testsupport::TempFile file(fixtures::MakeRandomFile(params, 12));
    const PlaybackPlan plan = PlanPlayback(file.Bytes(), {.loopCount = 1}, 1);

    PlaybackGraph graph;
    {
        winsupport::Watchdog watchdog("IGraphBuilder::RenderFile", STATE_CHANGE_LIMIT);
        ASSERT_HR(S_OK, graph.Builder()->RenderFile(file.Path().c_str(), nullptr));
    }
    bool hasDecoder = false, hasRenderer = false;
    for (const ComPtr<IBaseFilter>& filter : FiltersOf(graph.Builder())) {
        hasDecoder |= ClassOf(filter.Get()) == CLSID_NaloAudioCodec;
        hasRenderer |= ClassOf(filter.Get()) == CLSID_DSoundRender;
    }
    EXPECT_TRUE(hasDecoder);
    EXPECT_TRUE(hasRenderer);

    LONGLONG duration = 0;
    EXPECT_HR(S_OK, graph.Seeking()->GetDuration(&duration));
    EXPECT_EQ(plan.duration, duration);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_HR(S_OK, graph.Run());
    ASSERT_HR(S_OK, graph.WaitForCompletion(std::chrono::milliseconds(duration / 10'000) + PLAYBACK_LIMIT));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    RecordProperty("played_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

// An endless loop plays at the renderer's pace: a pass stamped in the renderer's past is
// thrown away at once, and the decoder then raced through thousands of seconds of passes
// in a second of real time, none of them heard.
TEST_F(AudioRenderer, ForcedLoopPlaysInRealTime) {
    // 0.75 s of stereo ADPCM at 22050 Hz whose loop section lasts about an eighth of a second.
    const fixtures::HeaderParams params{.channels = 2, .blockCount = 590, .loopStart = 490};
    ScopedLoopSettings settings({.forceLoop = "1"});
    testsupport::TempFile file(fixtures::MakeRandomFile(params, 12));

    PlaybackGraph graph;
    // Real time for 2 s is a few dozen buffers; the race made tens of thousands.
    auto capture = testsupport::SampleCapture::Create(400);
    DecoderChain chain;
    ASSERT_HR(S_OK, ConnectSourceToDecoder(graph, file.Path(), chain));
    ASSERT_HR(S_OK, graph.AddCaptureSink(capture.Get(), chain.sink));
    ASSERT_HR(S_OK, graph.ConnectDirect(chain.DecoderOutput().Get(), FindPin(chain.sink.Get(), PINDIR_INPUT).Get()));
    ComPtr<IBaseFilter> renderer;
    ASSERT_HR(S_OK,
              CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.OutVoid()));
    ASSERT_HR(S_OK, graph.Builder()->AddFilter(renderer.Get(), L"Audio renderer"));
    ASSERT_HR(S_OK, graph.ConnectDirect(FindPin(chain.sink.Get(), PINDIR_OUTPUT).Get(),
                                        FindPin(renderer.Get(), PINDIR_INPUT).Get()));

    const auto started = std::chrono::steady_clock::now();
    ASSERT_HR(S_OK, graph.Run());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::vector<testsupport::CapturedSample> samples = capture->Samples();
    const std::size_t count = capture->Count();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_HR(S_OK, graph.Stop());

    ASSERT_EQ(count, samples.size()) << "more buffers than real time can take: " << count;
    double delivered = 0;
    for (const testsupport::CapturedSample& sample : samples) delivered += (sample.stop - sample.start) / 1e7;
    RecordProperty("delivered_ms", static_cast<int>(delivered * 1000));
    // Ahead of the clock by no more than what the allocator and the renderer's buffer hold.
    EXPECT_LT(delivered, elapsed + 3.0) << samples.size() << " buffers in " << elapsed << " s";
    EXPECT_GT(delivered, 1.0) << "the loop plays on past its first passes";
    for (std::size_t i = 1; i < samples.size(); ++i)
        ASSERT_EQ(samples[i].start, samples[i - 1].stop) << "buffer " << i << " goes back in time";
}

}  // namespace
}  // namespace graphtest
