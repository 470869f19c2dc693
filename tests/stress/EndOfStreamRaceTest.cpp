// Stops, pauses and seeks that meet the end of the stream, as a player makes them at the
// end of every track, through sinks that call back into the decoder from the streaming
// thread the way the system's renderers do: no call may hang.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>

#include "fixtures/SoundFixtures.h"
#include "tests/support/graph/GraphChains.h"
#include "tests/support/graph/GraphTest.h"
#include "tests/support/graph/PlaybackGraph.h"
#include "tests/support/filters/TempFile.h"
#include "tests/stress/StressCounts.h"
#include "tests/support/filters/RecordingSink.h"
#include "tests/support/filters/SampleCapture.h"
#include "winsupport/Watchdog.h"

namespace stress {
namespace {

using graphtest::PlaybackGraph;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using testsupport::ComPtr;
using testsupport::RecordingSink;

// 0.3 s of mono ADPCM at 8000 Hz: with no clock the whole stream is made in a moment, so
// a stop a few hundred microseconds after Run lands on its end.
const fixtures::HeaderParams SHORT_STREAM{.channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 150};
// 3 s of stereo ADPCM at 22050 Hz that loops once more from its middle: stops land
// anywhere in it, seldom at its end.
const fixtures::HeaderParams LONG_STREAM{
    .channels = 2, .samplesPerBlock = 28, .sampleRate = 22050, .blockCount = 2363, .loopStart = 1181};

enum class Sink {
    RecordingRenderer,  // our renderer-like sink, straight after the decoder
    NullRenderer,       // the system's sample grabber and null renderer
    DirectSound,        // RenderFile into the system's audio renderer, in real time
};

enum class Moves {
    RunThenStop,          // Run, a short wait, Stop
    StopOnCompletion,     // Run, wait for EC_COMPLETE, Stop: every player at the end of a track
    PauseRunStop,         // Run, Pause, Run, Stop with short waits between
    ScrubNearTheEnd,      // Run, then seeks through the graph into the last tenth, then Stop
    PinSeeksAgainstRuns,  // seeks on the decoder's pin from a second thread against Run and Stop
};

struct RaceCase {
    const char* name;
    Sink sink;
    const fixtures::HeaderParams* stream;
    Moves moves;
    // With the graph's clock, in real time; otherwise as fast as the filters go. Wine's
    // null renderer renders at once without a clock, even while paused, and forgets an end
    // of stream that came before Run: waiting for EC_COMPLETE through it needs the clock.
    bool realTime = false;
};

void PrintTo(const RaceCase& race, std::ostream* out) { *out << race.name; }

const RaceCase RACE_CASES[] = {
    {"RecordingRendererShortRunThenStop", Sink::RecordingRenderer, &SHORT_STREAM, Moves::RunThenStop},
    {"RecordingRendererShortStopOnCompletion", Sink::RecordingRenderer, &SHORT_STREAM, Moves::StopOnCompletion},
    {"RecordingRendererShortPauseRunStop", Sink::RecordingRenderer, &SHORT_STREAM, Moves::PauseRunStop},
    {"RecordingRendererShortScrub", Sink::RecordingRenderer, &SHORT_STREAM, Moves::ScrubNearTheEnd},
    {"RecordingRendererShortPinSeeks", Sink::RecordingRenderer, &SHORT_STREAM, Moves::PinSeeksAgainstRuns},
    {"RecordingRendererLongRunThenStop", Sink::RecordingRenderer, &LONG_STREAM, Moves::RunThenStop},
    {"RecordingRendererLongScrub", Sink::RecordingRenderer, &LONG_STREAM, Moves::ScrubNearTheEnd},
    {"NullRendererShortRunThenStop", Sink::NullRenderer, &SHORT_STREAM, Moves::RunThenStop},
    {"NullRendererShortStopOnCompletion", Sink::NullRenderer, &SHORT_STREAM, Moves::StopOnCompletion, true},
    {"NullRendererShortPauseRunStop", Sink::NullRenderer, &SHORT_STREAM, Moves::PauseRunStop},
    {"NullRendererShortScrub", Sink::NullRenderer, &SHORT_STREAM, Moves::ScrubNearTheEnd},
    {"NullRendererShortPinSeeks", Sink::NullRenderer, &SHORT_STREAM, Moves::PinSeeksAgainstRuns},
    {"NullRendererLongRunThenStop", Sink::NullRenderer, &LONG_STREAM, Moves::RunThenStop},
    {"DirectSoundShortRunThenStop", Sink::DirectSound, &SHORT_STREAM, Moves::RunThenStop, true},
    {"DirectSoundShortStopOnCompletion", Sink::DirectSound, &SHORT_STREAM, Moves::StopOnCompletion, true},
    {"DirectSoundShortScrub", Sink::DirectSound, &SHORT_STREAM, Moves::ScrubNearTheEnd, true},
};

// A graph with our decoder in it, built for one kind of sink.
class RaceGraph {
public:
    HRESULT Build(Sink sink, const std::wstring& path, bool realTime) {
        m_realTime = realTime;
        if (!m_graph.Created()) return E_FAIL;
        HRESULT hr = S_OK;
        switch (sink) {
            case Sink::RecordingRenderer:
                m_sink = RecordingSink::Create(RecordingSink::Role::Renderer);
                if (!m_sink) return E_OUTOFMEMORY;
                m_sink->KeepBytes(false);
                hr = graphtest::BuildRecordingChain(m_graph, path, m_sink.Get(), m_chain);
                break;
            case Sink::NullRenderer:
                m_capture = testsupport::SampleCapture::Create(0);
                if (!m_capture) return E_OUTOFMEMORY;
                hr = graphtest::BuildCaptureChain(m_graph, path, m_capture.Get(), m_chain);
                break;
            case Sink::DirectSound: {
                winsupport::Watchdog watchdog("IGraphBuilder::RenderFile", graphtest::STATE_CHANGE_LIMIT);
                return m_graph.Builder()->RenderFile(path.c_str(), nullptr);
            }
        }
        if (FAILED(hr)) return hr;
        return m_realTime ? S_OK : m_graph.RemoveClock();
    }

    bool RealTime() const { return m_realTime; }
    PlaybackGraph& Graph() { return m_graph; }
    ComPtr<IMediaSeeking> DecoderSeeking() const { return m_chain.OutputSeeking(); }
    RecordingSink* Recorder() const { return m_sink.Get(); }

private:
    bool m_realTime = false;
    PlaybackGraph m_graph;
    graphtest::DecoderChain m_chain;
    ComPtr<RecordingSink> m_sink;
    ComPtr<testsupport::SampleCapture> m_capture;
};

// Somewhere in the last tenth of the stream, now and then its very end.
REFERENCE_TIME NearTheEnd(std::mt19937& random, REFERENCE_TIME duration) {
    if (random() % 8 == 0) return duration;
    return duration - static_cast<REFERENCE_TIME>(random() % static_cast<unsigned>(duration / 10 + 1));
}

class EndOfStreamRace : public graphtest::GraphTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(EndOfStreamRace, NoStopPauseOrSeekEverHangs) {
    const RaceCase& race = GetParam();
    testsupport::TempFile file(fixtures::MakeRandomFile(*race.stream, 29));
    ASSERT_TRUE(file.Written());
    RaceGraph graph;
    ASSERT_HR(S_OK, graph.Build(race.sink, file.Path(), race.realTime));
    PlaybackGraph& playback = graph.Graph();
    ComPtr<IMediaSeeking> graphSeeking = playback.Seeking();
    ASSERT_TRUE(graphSeeking);
    LONGLONG duration = 0;
    ASSERT_HR(S_OK, graphSeeking->GetDuration(&duration));
    ASSERT_GT(duration, 0);

    // In real time a cycle lasts as long as the stream; the waits scale with it.
    const std::size_t cycles = graph.RealTime() ? Counts().realTimeRaceCycles : Counts().endRaceCycles;
    const long long longestWaitUs = graph.RealTime() ? duration / 10 + 20'000 : 3'000;
    std::mt19937 random(0x5eed ^ static_cast<unsigned>(race.moves) * 131 ^ static_cast<unsigned>(race.sink));
    auto shortWait = [&] {
        if (random() % 4) std::this_thread::sleep_for(microseconds(random() % longestWaitUs));
    };

    std::atomic<bool> cyclesDone{false};
    std::atomic<HRESULT> seekFailure{S_OK};
    std::thread seeker;
    std::atomic<std::size_t> pinSeeks{0};
    if (race.moves == Moves::PinSeeksAgainstRuns) {
        ComPtr<IMediaSeeking> pinSeeking = graph.DecoderSeeking();
        ASSERT_TRUE(pinSeeking);
        seeker = std::thread([&, pinSeeking] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            std::mt19937 seekRandom(0xbeef);
            while (!cyclesDone && SUCCEEDED(seekFailure.load())) {
                HRESULT hr = graphtest::SeekTo(pinSeeking.Get(), NearTheEnd(seekRandom, duration),
                                               "a seek on the decoder's pin");
                if (FAILED(hr)) seekFailure = hr;
                ++pinSeeks;
                if (seekRandom() % 2) std::this_thread::sleep_for(microseconds(seekRandom() % 1000));
            }
            CoUninitialize();
        });
    }

    const auto began = std::chrono::steady_clock::now();
    std::size_t graphSeeks = 0;
    HRESULT failure = S_OK;
    std::string failedStep;
    std::size_t cycle = 0;
    auto step = [&](const char* what, HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(failure)) {
            failure = hr;
            failedStep = std::string(what) + " in cycle " + std::to_string(cycle);
        }
        return SUCCEEDED(hr);
    };
    for (; cycle < cycles && SUCCEEDED(failure); ++cycle) {
        if (!step("Run", playback.Run())) break;
        switch (race.moves) {
            case Moves::RunThenStop:
            case Moves::PinSeeksAgainstRuns: shortWait(); break;
            case Moves::StopOnCompletion: step("waiting for EC_COMPLETE", playback.WaitForCompletion()); break;
            case Moves::PauseRunStop:
                shortWait();
                if (!step("Pause", playback.Pause())) break;
                shortWait();
                if (!step("Run again", playback.Run())) break;
                shortWait();
                break;
            case Moves::ScrubNearTheEnd:
                for (int i = 0; i < 4 && SUCCEEDED(failure); ++i) {
                    step("a seek through the graph", graphtest::SeekTo(graphSeeking.Get(), NearTheEnd(random, duration),
                                                                       "a seek through the graph"));
                    ++graphSeeks;
                    shortWait();
                }
                break;
        }
        step("Stop", playback.Stop());
        // The graph's own stop seeks back to the start; play from near the end next time.
        if (race.moves != Moves::ScrubNearTheEnd && random() % 2)
            step("a seek while stopped",
                 graphtest::SeekTo(graphSeeking.Get(), NearTheEnd(random, duration), "a seek while stopped"));
    }
    cyclesDone = true;
    if (seeker.joinable()) seeker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    ASSERT_HR(S_OK, failure) << failedStep;
    ASSERT_HR(S_OK, seekFailure.load());
    std::printf("%s: %zu cycles, %zu graph seeks, %zu pin seeks in %.1f s", race.name, cycles, graphSeeks,
                pinSeeks.load(), seconds);
    if (RecordingSink* sink = graph.Recorder()) {
        std::printf(", %llu calls back upstream", static_cast<unsigned long long>(sink->UpstreamAsks()));
        EXPECT_EQ(0u, sink->UpstreamAskFailures()) << "the decoder's output pin refused a renderer's question";
        EXPECT_GT(sink->UpstreamAsks(), 0u);
    }
    std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, EndOfStreamRace, ::testing::ValuesIn(RACE_CASES),
                         [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stress
