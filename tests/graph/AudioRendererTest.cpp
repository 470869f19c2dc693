// As a media player would: RenderFile builds the whole graph by itself and the stream
// plays in real time through our decoder into the DirectSound renderer.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <chrono>

#include "filter/FilterGuids.h"
#include "tests/support/SoundFixtures.h"
#include "tests/support/GraphTest.h"
#include "tests/support/Pins.h"
#include "tests/support/PlaybackGraph.h"
#include "tests/support/PlaybackPlan.h"
#include "tests/support/TempFile.h"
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
    RecordProperty("played_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

}  // namespace
}  // namespace graphtest
