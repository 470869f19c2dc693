// The decoder against a downstream pin that refuses a sample, blocks in Receive, or keeps
// the one buffer there is.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "tests/faults/FaultTest.h"
#include "tests/support/common/Limits.h"
#include "tests/support/graph/PlanComparison.h"
#include "tests/support/common/TestThread.h"
#include "winsupport/Watchdog.h"

namespace faults {
namespace {

using graphtest::PLAYBACK_LIMIT;
using testsupport::SinkRecord;
using testsupport::TestThread;
using Kind = SinkRecord::Kind;
using Action = testsupport::RecordingSink::Action;

// A sample refused downstream ends production: S_FALSE (no more wanted) and failures
// alike, with no end of stream, even when the refused sample was the last one.
struct RefusalCase {
    const char* name;
    std::size_t sample;
    HRESULT answer;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusedSample : public FaultTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedSample, EndsProductionWithoutEndOfStreamUntilASeek) {
    const RefusalCase& c = GetParam();
    Chain().sink->Script(c.sample, Action::Answer, c.answer);
    ASSERT_HR(S_OK, Chain().graph.Run());
    ASSERT_TRUE(Chain().sink->WaitForSamples(c.sample + 1, PLAYBACK_LIMIT));
    ExpectProductionStopped(c.sample + 1, c.sample + 1);
    EXPECT_TRUE(graphtest::SamplesMatchPlan(Chain().sink->Samples(), Plan().buffers, c.sample));

    ExpectSeekStopAndRunWork();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RefusedSample,
    ::testing::Values(RefusalCase{"FalseForTheFirst", 0, S_FALSE}, RefusalCase{"FalseMidStream", 2, S_FALSE},
                      RefusalCase{"FailureMidStream", 2, E_FAIL},
                      RefusalCase{"RuntimeErrorForTheLast", FAULT_STREAM_BUFFERS - 1, VFW_E_RUNTIME_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

// A Receive that blocks until the pin is flushed or stopped holds the worker; the seek's
// flush or the graph's stop frees it.
class BlockedReceive : public FaultTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BlockedReceive, IsFreedAndTheDecoderPlaysOn) {
    const bool freedBySeek = GetParam();
    Chain().sink->Script(2, Action::BlockUntilFreed);
    ASSERT_HR(S_OK, Chain().graph.Run());
    ASSERT_TRUE(Chain().sink->WaitUntilScriptTaken(PLAYBACK_LIMIT));
    std::this_thread::sleep_for(QUIET_PERIOD);
    EXPECT_EQ(3u, Chain().source->DataReadCount()) << "the worker went on while Receive blocked";

    if (freedBySeek) {
        ExpectSeekStopAndRunWork();
        return;
    }
    ASSERT_HR(S_OK, Chain().graph.Stop());
    ExpectProductionStopped(3, 3);
    ExpectStopAndRunPlayWhole();
    if (!HasFatalFailure()) ExpectSeekPlaysOn();
}

INSTANTIATE_TEST_SUITE_P(Frees, BlockedReceive, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BySeek" : "ByStop"; });

// Downstream keeps the one buffer of the allocator, so the worker waits for it in
// GetBuffer. Stopping completes, at the latest once downstream lets go, whether the graph
// stops (the sink first, which lets go) or the decoder is stopped on its own.
class BufferHeldDownstream : public FaultTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BufferHeldDownstream, StopCompletesOnceDownstreamLetsGo) {
    const bool decoderAlone = GetParam();
    Chain().sink->Script(0, Action::KeepUntilLetGo);
    ASSERT_HR(S_OK, Chain().graph.Run());
    ASSERT_TRUE(Chain().sink->WaitUntilScriptTaken(PLAYBACK_LIMIT));
    ASSERT_TRUE(
        Chain().sink->WaitFor([&](const auto&) { return Chain().allocator->GetBufferCalls() >= 2; }, PLAYBACK_LIMIT));
    std::this_thread::sleep_for(QUIET_PERIOD);
    EXPECT_EQ(1u, Chain().source->DataReadCount()) << "a second buffer was filled while the only one was held";
    EXPECT_EQ(1, Chain().allocator->SamplesOutstanding());

    if (decoderAlone) {
        winsupport::Watchdog watchdog("the decoder's Stop with its buffer held downstream", PLAYBACK_LIMIT);
        TestThread stop([&] { return Chain().decoder->Stop(); });
        stop.JoinWithin(static_cast<DWORD>(QUIET_PERIOD.count()));
        Chain().sink->LetGo();
        ASSERT_TRUE(stop.JoinWithin(static_cast<DWORD>(PLAYBACK_LIMIT.count()))) << "Stop never came back";
        EXPECT_HR(S_OK, stop.Result());
    } else {
        ASSERT_HR(S_OK, Chain().graph.Stop());
        EXPECT_FALSE(Chain().sink->Keeping()) << "the stopped sink still keeps its sample";
    }
    ExpectProductionStopped(1, decoderAlone ? 1 : Chain().source->DataReadCount());
    ExpectStopAndRunPlayWhole();
}

INSTANTIATE_TEST_SUITE_P(Stops, BufferHeldDownstream, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "DecoderAlone" : "WholeGraph"; });

}  // namespace
}  // namespace faults
