// The decoder with an input allocator that fails: one that cannot commit, handed to the
// input pin by the source before connection, and one whose GetBuffer fails mid-stream.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/faults/FaultTest.h"
#include "tests/support/graph/PlanComparison.h"

namespace faults {
namespace {

using graphtest::PLAYBACK_LIMIT;

// The pause fails with the allocator's refusal and leaves the decoder stopped, with no
// worker reading; once the allocator commits again, the graph plays.
class RefusedCommit : public FaultTest, public ::testing::WithParamInterface<HRESULT> {};

TEST_P(RefusedCommit, FailsThePauseAndLeavesTheDecoderStopped) {
    Chain().allocator->SetCommitResult(GetParam());
    // (A failed IMediaControl::Run leaves Wine's graph reporting an intermediate state for
    // good, so the refusal is met at the pause.)
    HRESULT hr = Chain().graph.Pause();
    EXPECT_HR(GetParam(), hr) << "the pause should fail with the allocator's refusal";
    EXPECT_GE(Chain().allocator->Commits(), 1);
    FILTER_STATE state = State_Running;
    EXPECT_HR(S_OK, Chain().decoder->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    ExpectProductionStopped(0, 0);

    Chain().allocator->SetCommitResult(S_OK);
    ExpectStopAndRunPlayWhole();
    if (!HasFatalFailure()) ExpectSeekPlaysOn();
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedCommit, ::testing::Values(E_OUTOFMEMORY, VFW_E_SIZENOTSET),
                         [](const auto& info) { return info.param == E_OUTOFMEMORY ? "OutOfMemory" : "SizeNotSet"; });

// A GetBuffer that fails ends production like a failed fill: the buffers before it are
// delivered and no end of stream follows.
struct FailedBufferCase {
    const char* name;
    int failingCall;  // counted from 1; call n is for buffer n - 1
    HRESULT failure;
};
void PrintTo(const FailedBufferCase& c, std::ostream* out) { *out << c.name; }

class FailedGetBuffer : public FaultTest, public ::testing::WithParamInterface<FailedBufferCase> {};

TEST_P(FailedGetBuffer, EndsProductionWithoutEndOfStreamUntilASeek) {
    const FailedBufferCase& c = GetParam();
    Chain().allocator->FailGetBuffer(c.failingCall, c.failure);
    ASSERT_HR(S_OK, Chain().graph.Run());
    const std::size_t delivered = static_cast<std::size_t>(c.failingCall) - 1;
    ASSERT_TRUE(Chain().sink->WaitFor([&](const auto&) { return Chain().allocator->GetBufferCalls() >= c.failingCall; },
                                      PLAYBACK_LIMIT));
    ExpectProductionStopped(delivered, delivered);
    EXPECT_TRUE(graphtest::SamplesMatchPlan(Chain().sink->Samples(), Plan().buffers, delivered));

    ExpectSeekStopAndRunWork();
}

INSTANTIATE_TEST_SUITE_P(Calls, FailedGetBuffer,
                         ::testing::Values(FailedBufferCase{"First", 1, VFW_E_NOT_COMMITTED},
                                           FailedBufferCase{"Fourth", 4, E_OUTOFMEMORY}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace faults
