/*
 * Builds a fresh chain around one generated file for each test, and takes it apart again while
 * checking that nothing is still held. The checks compare what the sink recorded with a plan
 * computed from the same file bytes. They read totals kept by the sink and source, so a test must
 * account for everything since the records were last cleared.
 */
#include "tests/faults/FaultTest.h"

#include <thread>

#include "tests/support/common/Limits.h"
#include "tests/support/graph/PlanComparison.h"

namespace faults {

using graphtest::PLAYBACK_LIMIT;
using testsupport::CapturedSample;
using testsupport::SinkRecord;
using Kind = SinkRecord::Kind;

std::vector<CapturedSample> SamplesOfLastSegment(const std::vector<SinkRecord>& records) {
    std::vector<CapturedSample> samples;
    for (const SinkRecord& record : records) {
        // Samples from before a seek are dropped here, so only the segment that played last is
        // compared.
        if (record.kind == Kind::NewSegment) samples.clear();
        if (record.kind == Kind::Sample && record.answer == S_OK) samples.push_back(record.sample);
    }
    return samples;
}

void FaultTest::SetUp() {
    graphtest::GraphTest::SetUp();
    // A fatal failure in the base SetUp returns only from that call, so it has to be checked here.
    if (HasFatalFailure()) return;
    m_file = fixtures::MakeRandomFile(FAULT_STREAM, 61);
    // 5 * 196 + 77 = 1057 blocks at 196 a buffer make six buffers, the last one short.
    ASSERT_EQ(FAULT_STREAM_BUFFERS, Plan().buffers.size());
    m_chain.emplace();
    ASSERT_HR(S_OK, m_chain->Build(m_file));
}

void FaultTest::TearDown() {
    if (m_chain && m_chain->decoder) {
        EXPECT_HR(S_OK, m_chain->Dismantle());
        // The source's own counted reference must go before the allocator's references are
        // checked.
        m_chain->source->OfferAllocator(nullptr);
        EXPECT_EQ(0, m_chain->source->ReaderReferences()) << "the decoder still holds the reader";
        EXPECT_EQ(0, m_chain->allocator->OtherReferences()) << "the allocator is still held";
        EXPECT_EQ(0, m_chain->allocator->SamplesOutstanding()) << "a sample was never released";
        EXPECT_FALSE(m_chain->sink->BlockExpired()) << "a blocked Receive was never freed";
    }
    m_chain.reset();
    graphtest::GraphTest::TearDown();
}

graphtest::PlaybackPlan FaultTest::Plan(REFERENCE_TIME start) const {
    return graphtest::PlanPlayback(m_file, {}, 100, start);
}

void FaultTest::ExpectProductionStopped(std::size_t samples, std::size_t reads) {
    std::this_thread::sleep_for(QUIET_PERIOD);
    // Samples answered with a failure count too: refusing index 2 gives 3 samples.
    EXPECT_EQ(samples, Chain().sink->CountOf(Kind::Sample)) << "samples after production should have stopped";
    EXPECT_EQ(reads, Chain().source->DataReadCount()) << "reads after production should have stopped";
    EXPECT_EQ(0u, Chain().sink->CountOf(Kind::EndOfStream)) << "an end of stream that was not due";
    EXPECT_TRUE(Chain().allocator->WaitUntilNoneOutstanding(PLAYBACK_LIMIT)) << "a sample is still held";
}

void FaultTest::ExpectSeekPlaysOn() {
    FaultChain& chain = Chain();
    // Cleared first, or an earlier end of stream would satisfy the wait below.
    chain.sink->ClearRecords();
    ASSERT_HR(S_OK, chain.SeekTo(RECOVERY_START));
    ASSERT_TRUE(chain.sink->WaitForEndOfStream(PLAYBACK_LIMIT)) << "the seek did not restart production";
    EXPECT_TRUE(graphtest::SamplesMatchPlan(SamplesOfLastSegment(chain.sink->Records()), Plan(RECOVERY_START).buffers));
}

void FaultTest::ExpectStopAndRunPlayWhole() {
    FaultChain& chain = Chain();
    ASSERT_HR(S_OK, chain.graph.Stop());
    chain.sink->ClearRecords();
    ASSERT_HR(S_OK, chain.SeekTo(0));
    ASSERT_HR(S_OK, chain.graph.Run());
    ASSERT_TRUE(chain.sink->WaitForEndOfStream(PLAYBACK_LIMIT)) << "the run after the stop did not play";
    // Leaves time for a second, wrong end of stream to show up.
    std::this_thread::sleep_for(QUIET_PERIOD);
    EXPECT_EQ(1u, chain.sink->CountOf(Kind::EndOfStream));
    EXPECT_TRUE(graphtest::SamplesMatchPlan(SamplesOfLastSegment(chain.sink->Records()), Plan().buffers));
}

}  // namespace faults
