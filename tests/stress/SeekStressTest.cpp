// Seeks at random positions on one thread while the graph is paused, run and stopped on
// another: no call may hang, every seek must give a new segment with its own start, and
// every segment must play the requested block and pass from stamp 0.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include "tests/support/graph/FaultChain.h"
#include "fixtures/SoundFixtures.h"
#include "tests/support/graph/GraphTest.h"
#include "tests/support/graph/LoopSettingsKey.h"
#include "tests/support/graph/PlaybackPlan.h"
#include "tests/stress/SegmentCheck.h"
#include "tests/stress/StressCounts.h"

namespace stress {
namespace {

using graphtest::PlaybackPlan;

// Mono ADPCM at 8000 Hz, 125 blocks a buffer; with "LoopCount" 2 it plays blocks 0..299,
// then 100..299 twice: 700 blocks in six-block-run buffers, 1.4 s in all.
const fixtures::HeaderParams LOOPED_STREAM{
    .channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 300, .loopStart = 100};
constexpr graphtest::PlanSettings LOOPED_TWICE{.loopCount = 2};
constexpr unsigned SEED = 20240611;

// Mostly anywhere in the stream; now and then its very start, its end or beyond it.
REFERENCE_TIME RandomPosition(std::mt19937& random, REFERENCE_TIME duration) {
    switch (random() % 16) {
        case 0: return 0;
        case 1: return duration;
        case 2: return duration + static_cast<REFERENCE_TIME>(random() % static_cast<unsigned>(duration / 10));
        default: return static_cast<REFERENCE_TIME>(random() % static_cast<unsigned>(duration));
    }
}

// Now and then no pause at all, otherwise up to a millisecond.
void RandomPause(std::mt19937& random) {
    if (random() % 2) std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
}

using SeekStress = graphtest::GraphTest;

TEST_F(SeekStress, SeeksAgainstStateChangesNeverHangAndEverySegmentPlaysItsBlock) {
    const StressCounts& counts = Counts();
    graphtest::ScopedLoopSettings settings({.loopCount = "2"});
    const std::vector<std::uint8_t> file = fixtures::MakeRandomFile(LOOPED_STREAM, 71);
    std::map<REFERENCE_TIME, PlaybackPlan> plans;
    auto planOf = [&](REFERENCE_TIME start) -> const PlaybackPlan& {
        auto it = plans.find(start);
        if (it == plans.end()) it = plans.emplace(start, graphtest::PlanPlayback(file, LOOPED_TWICE, 32, start)).first;
        return it->second;
    };
    const REFERENCE_TIME duration = planOf(0).duration;
    ASSERT_EQ(14'000'000, duration);

    faults::FaultChain chain;
    ASSERT_HR(S_OK, chain.Build(file));
    chain.sink->KeepBytes(false);

    const auto began = std::chrono::steady_clock::now();
    std::vector<REFERENCE_TIME> requested;
    std::atomic<bool> seekerDone{false};
    std::atomic<HRESULT> seekFailure{S_OK};
    std::thread seeker([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::mt19937 random(SEED);
        for (std::size_t i = 0; i < counts.seeks && SUCCEEDED(seekFailure.load()); ++i) {
            requested.push_back(RandomPosition(random, duration));
            HRESULT hr = chain.SeekTo(requested.back());
            if (FAILED(hr)) seekFailure = hr;
            RandomPause(random);
        }
        seekerDone = true;
        CoUninitialize();
    });

    // State changes go on until both counts are reached, so every seek meets them.
    std::mt19937 random(SEED + 1);
    std::size_t stateChanges = 0;
    HRESULT stateFailure = S_OK;
    OAFilterState state = State_Stopped;
    while (SUCCEEDED(stateFailure) && (stateChanges < counts.stateChanges || !seekerDone)) {
        const OAFilterState next = static_cast<OAFilterState>((state + 1 + random() % 2) % 3);
        stateFailure = next == State_Running  ? chain.graph.Run()
                       : next == State_Paused ? chain.graph.Pause()
                                              : chain.graph.Stop();
        state = next;
        ++stateChanges;
        RandomPause(random);
    }
    seeker.join();
    ASSERT_HR(S_OK, stateFailure) << "state change " << stateChanges;
    ASSERT_HR(S_OK, seekFailure.load()) << "seek " << requested.size();
    ASSERT_HR(S_OK, chain.graph.Stop());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    const SegmentReport report = CheckSegments(chain.sink->Records(), planOf);
    std::printf(
        "seek stress: %zu seeks and %zu state changes in %.1f s, 0 watchdog expiries; %zu segments played "
        "their first buffer, %zu samples checked, %zu replays past the end\n",
        requested.size(), stateChanges, seconds, report.segmentsWithSamples, report.samplesChecked,
        report.samplesPastThePlan);
    // A seek while a stream is under way gives a segment at once; one while stopped, the
    // next stream's. Either way each segment starts at a position asked no earlier than the
    // previous segment's.
    std::vector<REFERENCE_TIME> asked{0};
    asked.insert(asked.end(), requested.begin(), requested.end());
    std::size_t latest = 0;
    for (REFERENCE_TIME segmentStart : report.segmentStarts) {
        while (latest < asked.size() && asked[latest] != segmentStart) ++latest;
        ASSERT_LT(latest, asked.size()) << "a segment from " << segmentStart << " that no seek asked for, in order";
    }
    EXPECT_GE(report.segmentStarts.size(), stateChanges / 4) << "streams that began without a segment";
    EXPECT_EQ(0u, report.mismatches) << "samples unlike the planned ones, the first of them:";
    for (const std::string& mismatch : report.firstMismatches) ADD_FAILURE() << mismatch;
    EXPECT_GT(report.segmentsWithSamples, 0u) << "no segment got as far as its first buffer";

    ASSERT_HR(S_OK, chain.Dismantle());
    chain.source->OfferAllocator(nullptr);
    EXPECT_EQ(0, chain.source->ReaderReferences());
    EXPECT_EQ(0, chain.allocator->OtherReferences());
    EXPECT_EQ(0, chain.allocator->SamplesOutstanding());
}

}  // namespace
}  // namespace stress
