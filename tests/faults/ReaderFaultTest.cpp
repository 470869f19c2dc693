// The decoder against a reader that breaks: a read that fails, reads that come back short,
// and a reader that refuses to flush.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "tests/faults/FaultTest.h"
#include "tests/support/common/Limits.h"
#include "tests/support/graph/PlanComparison.h"

namespace faults {
namespace {

using graphtest::PLAYBACK_LIMIT;
using testsupport::FailRead;
using testsupport::ReadOutcome;
using testsupport::ReadRecord;
using testsupport::ReadRule;
using testsupport::RecordingSink;
using testsupport::ShortReads;
using testsupport::SinkRecord;
using Kind = SinkRecord::Kind;

// A failed read ends production quietly: the buffers before it are delivered, the one it
// was for is not, no end of stream follows and nothing is read again until a seek.
struct FailedReadCase {
    const char* name;
    int failingRead;  // counted from 1; read n fills buffer n - 1
    HRESULT failure;
};
void PrintTo(const FailedReadCase& c, std::ostream* out) { *out << c.name; }

class FailedRead : public FaultTest, public ::testing::WithParamInterface<FailedReadCase> {};

TEST_P(FailedRead, EndsProductionWithoutEndOfStreamUntilASeek) {
    const FailedReadCase& c = GetParam();
    Chain().source->SetReadRule(FailRead(c.failingRead, c.failure));
    ASSERT_HR(S_OK, Chain().graph.Run());
    const std::size_t delivered = static_cast<std::size_t>(c.failingRead) - 1;
    ASSERT_TRUE(Chain().sink->WaitForSamples(delivered, PLAYBACK_LIMIT));
    ASSERT_TRUE(Chain().sink->WaitFor(
        [&](const auto&) { return Chain().source->DataReadCount() >= static_cast<std::size_t>(c.failingRead); },
        PLAYBACK_LIMIT));
    ExpectProductionStopped(delivered, static_cast<std::size_t>(c.failingRead));
    EXPECT_TRUE(graphtest::SamplesMatchPlan(Chain().sink->Samples(), Plan().buffers, delivered));

    ExpectSeekStopAndRunWork();
}

INSTANTIATE_TEST_SUITE_P(Reads, FailedRead,
                         ::testing::Values(FailedReadCase{"FirstRead", 1, E_FAIL},
                                           FailedReadCase{"MidStream", 3, HRESULT_FROM_WIN32(ERROR_READ_FAULT)},
                                           // The buffer that would have ended the stream: still no end of stream.
                                           FailedReadCase{"LastBuffer", static_cast<int>(FAULT_STREAM_BUFFERS),
                                                          E_UNEXPECTED}),
                         [](const auto& info) { return std::string(info.param.name); });

// A short read counts as success: every buffer keeps its full length and stamps, the bytes
// the reader left unwritten decode as silence, and the stream ends once.
struct ShortReadCase {
    const char* name;
    ReadRule rule;
};
void PrintTo(const ShortReadCase& c, std::ostream* out) { *out << c.name; }

class ShortRead : public FaultTest, public ::testing::WithParamInterface<ShortReadCase> {};

TEST_P(ShortRead, PlaysEveryBufferWithTheMissingBytesAsZeros) {
    Chain().source->SetReadRule(GetParam().rule);
    ASSERT_HR(S_OK, Chain().graph.Run());
    ASSERT_TRUE(Chain().sink->WaitForEndOfStream(PLAYBACK_LIMIT));
    std::this_thread::sleep_for(QUIET_PERIOD);
    EXPECT_EQ(1u, Chain().sink->CountOf(Kind::EndOfStream));

    // The file as the decoder saw it: what each read left out is zero.
    std::vector<std::uint8_t> seen = File();
    bool anyShort = false;
    for (const ReadRecord& read : Chain().source->DataReads()) {
        ASSERT_FALSE(FAILED(read.result)) << std::hex << read.result;
        for (LONG i = read.copied; i < read.length; ++i) seen[static_cast<std::size_t>(read.position + i)] = 0;
        anyShort = anyShort || read.copied < read.length;
    }
    ASSERT_TRUE(anyShort) << "the rule shortened no read";
    EXPECT_TRUE(graphtest::SamplesMatchPlan(Chain().sink->Samples(), graphtest::PlanPlayback(seen, {}, 100).buffers));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ShortRead,
    ::testing::Values(ShortReadCase{"HalfOfEveryRead", ShortReads([](LONG length) { return length / 2; })},
                      ShortReadCase{"OneByteShortEveryRead", ShortReads([](LONG length) { return length - 1; })},
                      ShortReadCase{"SecondReadCopiesNothing",
                                    [](int read, LONG length) {
                                        return ReadOutcome{S_OK, read == 2 ? 0 : length};
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A reader that refuses to flush cannot hold up a seek or a stop: the worker reads only
// synchronously, so the flush is a courtesy to the reader.
class RefusedReaderFlush : public FaultTest, public ::testing::WithParamInterface<HRESULT> {};

TEST_P(RefusedReaderFlush, SeeksAndStopsStillWork) {
    Chain().source->SetBeginFlushResult(GetParam());
    // The stream cannot end before the seek: its second buffer waits in Receive.
    Chain().sink->Script(1, RecordingSink::Action::BlockUntilFreed);
    ASSERT_HR(S_OK, Chain().graph.Run());
    ASSERT_TRUE(Chain().sink->WaitUntilScriptTaken(PLAYBACK_LIMIT));

    ExpectSeekStopAndRunWork();
    EXPECT_GT(Chain().source->BeginFlushCount(), 0) << "the reader was never asked to flush";

    const std::size_t reads = Chain().source->DataReadCount();
    ASSERT_HR(S_OK, Chain().graph.Stop());
    std::this_thread::sleep_for(QUIET_PERIOD);
    EXPECT_EQ(reads, Chain().source->DataReadCount()) << "reads after the stop";
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedReaderFlush, ::testing::Values(E_FAIL, VFW_E_WRONG_STATE),
                         [](const auto& info) { return info.param == E_FAIL ? "Fails" : "WrongState"; });

}  // namespace
}  // namespace faults
