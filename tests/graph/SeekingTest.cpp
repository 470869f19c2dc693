// Seeking the decoder through the graph's own IMediaSeeking: duration and positions
// after connection, seeks while running (flush, new segment, samples of the target
// block and pass, stamps from 0), while stopped, the stop position and the rate.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <string>

#include "fixtures/SoundFixtures.h"
#include "tests/support/graph/GraphChains.h"
#include "tests/support/graph/GraphTest.h"
#include "tests/support/graph/PlanComparison.h"
#include "tests/support/graph/PlaybackGraph.h"
#include "tests/support/graph/PlaybackPlan.h"
#include "tests/support/graph/PredictingBlocks.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/filters/RecordingSink.h"
#include "winsupport/Watchdog.h"

namespace graphtest {
namespace {

using fixtures::HeaderParams;
using testsupport::SinkRecord;
using Kind = SinkRecord::Kind;

// 125 blocks a buffer; with "LoopCount" 2 the stream plays blocks 0..299, then
// 100..299 twice: 700 blocks, 1.4 s.
const HeaderParams LOOPED_STREAM{
    .channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 300, .loopStart = 100};
constexpr PlanSettings LOOPED_TWICE{.loopCount = 2};
constexpr REFERENCE_TIME LOOPED_DURATION = 14'000'000;

// Index of the first event of that kind at or after `from`, or the event count.
std::size_t Find(const std::vector<SinkRecord>& events, Kind kind, std::size_t from = 0) {
    auto it = std::find_if(events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())), events.end(),
                           [kind](const SinkRecord& e) { return e.kind == kind; });
    return static_cast<std::size_t>(it - events.begin());
}

// The samples the sink accepted among events [from, to).
std::vector<CapturedSample> SamplesBetween(const std::vector<SinkRecord>& events, std::size_t from, std::size_t to) {
    std::vector<CapturedSample> samples;
    for (std::size_t i = from; i < to && i < events.size(); ++i)
        if (events[i].kind == Kind::Sample && events[i].answer == S_OK) samples.push_back(events[i].sample);
    return samples;
}

// A looped stream connected to our recording sink, the graph clockless.
class SeekingGraph : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        if (HasFatalFailure()) return;
        m_settings.emplace(LoopSettings{.loopCount = "2"});
        m_file.emplace(WithPredictionInEveryBlock(fixtures::MakeRandomFile(LOOPED_STREAM, 31)));
        ASSERT_TRUE(m_file->Written());
        m_graph.emplace();
        m_sink = RecordingSink::Create(RecordingSink::Role::Renderer);
        ASSERT_HR(S_OK, BuildRecordingChain(*m_graph, m_file->Path(), m_sink.Get(), m_chain));
        ASSERT_HR(S_OK, m_graph->RemoveClock());
        m_seeking = m_graph->Seeking();
        ASSERT_TRUE(m_seeking);
    }
    void TearDown() override {
        m_seeking.Reset();
        m_chain = {};
        m_graph.reset();
        if (m_sink) {
            EXPECT_FALSE(m_sink->BlockExpired()) << "a held sample was never flushed";
        }
        m_sink.Reset();
        m_file.reset();
        m_settings.reset();
        GraphTest::TearDown();
    }

    // Runs until the sink holds the second buffer, so the stream cannot end before a seek.
    void RunAndHold() {
        m_sink->Script(1, RecordingSink::Action::BlockUntilFreed);
        ASSERT_HR(S_OK, m_graph->Run());
        ASSERT_TRUE(m_sink->WaitUntilScriptTaken(PLAYBACK_LIMIT));
    }

    HRESULT SeekTo(REFERENCE_TIME start) { return graphtest::SeekTo(m_seeking.Get(), start); }

    std::optional<ScopedLoopSettings> m_settings;
    std::optional<testsupport::TempFile> m_file;
    std::optional<PlaybackGraph> m_graph;
    ComPtr<RecordingSink> m_sink;
    DecoderChain m_chain;
    ComPtr<IMediaSeeking> m_seeking;
};

TEST_F(SeekingGraph, AfterConnectionReportsTheLoopedDurationAndTheWholeRange) {
    ASSERT_EQ(LOOPED_DURATION, PlanPlayback(m_file->Bytes(), LOOPED_TWICE, 1000).duration);
    LONGLONG duration = 0, stop = 0, current = -1, earliest = -1, latest = 0;
    EXPECT_HR(S_OK, m_seeking->GetDuration(&duration));
    EXPECT_EQ(LOOPED_DURATION, duration);
    EXPECT_HR(S_OK, m_seeking->GetStopPosition(&stop));
    EXPECT_EQ(LOOPED_DURATION, stop);
    EXPECT_HR(S_OK, m_seeking->GetPositions(&current, &stop));
    EXPECT_EQ(0, current);
    EXPECT_EQ(LOOPED_DURATION, stop);
    // Wine's graph answers GetAvailable without asking its filters: ask the pin.
    EXPECT_HR(S_OK, m_chain.OutputSeeking()->GetAvailable(&earliest, &latest));
    EXPECT_EQ(0, earliest);
    EXPECT_EQ(LOOPED_DURATION, latest);
}

struct SeekCase {
    const char* name;
    REFERENCE_TIME target;
};
void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

class SeekWhileRunning : public SeekingGraph, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekWhileRunning, FlushesThenPlaysTheTargetBlockAndPassFromStampZero) {
    RunAndHold();
    ASSERT_HR(S_OK, SeekTo(GetParam().target));
    ASSERT_TRUE(m_sink->WaitForEndOfStream(PLAYBACK_LIMIT));

    const std::vector<SinkRecord> events = m_sink->Records();
    const std::size_t beginFlush = Find(events, Kind::BeginFlush);
    const std::size_t endFlush = Find(events, Kind::EndFlush, beginFlush);
    const std::size_t newSegment = Find(events, Kind::NewSegment, endFlush);
    ASSERT_LT(newSegment, events.size()) << "no flush followed by a new segment";
    EXPECT_EQ(1u, SamplesBetween(events, 0, beginFlush).size()) << "only the buffer before the held one";
    EXPECT_EQ(GetParam().target, events[newSegment].segmentStart);
    EXPECT_EQ(LOOPED_DURATION, events[newSegment].segmentStop);
    EXPECT_EQ(1.0, events[newSegment].rate);

    // The segment is announced before production resumes, so its samples follow it.
    EXPECT_TRUE(SamplesBetween(events, endFlush, newSegment).empty()) << m_sink->Describe();

    const PlaybackPlan plan = PlanPlayback(m_file->Bytes(), LOOPED_TWICE, 1000, GetParam().target);
    ASSERT_TRUE(plan.ends);
    EXPECT_TRUE(SamplesMatchPlan(SamplesBetween(events, newSegment, events.size()), plan.buffers));
    EXPECT_EQ(1u, m_sink->CountOf(Kind::EndOfStream));
    EXPECT_EQ(Kind::EndOfStream, events.back().kind);
}

// Times map proportionally onto the 700 looped blocks: 3 s/14 is block 150 of the
// first pass, 8 s/14 block 200 of the second, just short of the end block 299 of the
// third; the duration itself folds past the last pass and plays the loop section once.
INSTANTIATE_TEST_SUITE_P(Targets, SeekWhileRunning,
                         ::testing::Values(SeekCase{"Start", 0}, SeekCase{"FirstPass", 3'000'000},
                                           SeekCase{"SecondPass", 8'000'000}, SeekCase{"LastBlock", 13'990'000},
                                           SeekCase{"Duration", LOOPED_DURATION}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SeekingGraph, SeekWhileStoppedMovesWhereTheNextRunStarts) {
    constexpr REFERENCE_TIME target = 8'000'000;
    ASSERT_HR(S_OK, SeekTo(target));
    ASSERT_HR(S_OK, m_graph->Run());
    ASSERT_TRUE(m_sink->WaitForEndOfStream(PLAYBACK_LIMIT));
    EXPECT_EQ(0u, m_sink->CountOf(Kind::BeginFlush));
    EXPECT_TRUE(SamplesMatchPlan(m_sink->Samples(), PlanPlayback(m_file->Bytes(), LOOPED_TWICE, 1000, target).buffers));
}

// 0.6 s: two whole buffers of 0.25 s, then 800 frames of the third.
constexpr REFERENCE_TIME STOP_AT = 6'000'000;
constexpr std::size_t CUT_BYTES = 800 * 2;

// The samples up to a stop at STOP_AT: the plan's first two buffers, then the start of its
// third cut where the stop falls.
void ExpectPlanCutAtTheStop(const std::vector<CapturedSample>& samples, const std::vector<PlannedBuffer>& plan,
                            double rate) {
    ASSERT_EQ(3u, samples.size());
    ASSERT_GE(plan.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(plan[i].pcm, samples[i].bytes) << i;
        EXPECT_EQ(static_cast<REFERENCE_TIME>(plan[i].start / rate), samples[i].start) << i;
        EXPECT_EQ(static_cast<REFERENCE_TIME>(plan[i].stop / rate), samples[i].stop) << i;
    }
    ASSERT_EQ(CUT_BYTES, samples[2].bytes.size());
    EXPECT_TRUE(std::equal(samples[2].bytes.begin(), samples[2].bytes.end(), plan[2].pcm.begin()));
    EXPECT_EQ(static_cast<REFERENCE_TIME>(STOP_AT / rate), samples[2].stop);
}

// A stop-only call moves nothing and flushes nothing: the stream runs on and ends at the
// stop, with end of stream.
TEST_F(SeekingGraph, StopOnlyCallEndsTheStreamAtTheStop) {
    RunAndHold();
    LONGLONG stop = STOP_AT;
    {
        winsupport::Watchdog watchdog("IMediaSeeking::SetPositions", STATE_CHANGE_LIMIT);
        ASSERT_HR(S_OK,
                  m_seeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning));
    }
    LONGLONG stored = 0;
    EXPECT_HR(S_OK, m_chain.OutputSeeking()->GetStopPosition(&stored));
    EXPECT_EQ(STOP_AT, stored);

    m_sink->LetGo();
    ASSERT_TRUE(m_sink->WaitForEndOfStream(PLAYBACK_LIMIT));
    EXPECT_EQ(0u, m_sink->CountOf(Kind::BeginFlush));
    EXPECT_EQ(1u, m_sink->CountOf(Kind::NewSegment)) << "the stream's own, and none for the stop";
    EXPECT_EQ(1u, m_sink->CountOf(Kind::EndOfStream));
    ExpectPlanCutAtTheStop(m_sink->Samples(), PlanPlayback(m_file->Bytes(), LOOPED_TWICE, 1000).buffers, 1.0);
}

// A rate set while running goes through the pause of a seek: a new segment at the rate
// from where playback got to. The next seek's segment carries the stored stop and rate;
// its stamps are media time over the rate, and it ends at the stop.
TEST_F(SeekingGraph, RateAndStopShapeTheStreamFromTheNextSegmentOn) {
    RunAndHold();
    // Wine's graph keeps a rate of its own and passes none to its filters: set the pin's.
    {
        winsupport::Watchdog watchdog("IMediaSeeking::SetRate", STATE_CHANGE_LIMIT);
        ASSERT_HR(S_OK, m_chain.OutputSeeking()->SetRate(2.0));
    }
    double rate = 0.0;
    EXPECT_HR(S_OK, m_chain.OutputSeeking()->GetRate(&rate));
    EXPECT_EQ(2.0, rate);
    std::vector<SinkRecord> events = m_sink->Records();
    const std::size_t rateSegment = Find(events, Kind::NewSegment, Find(events, Kind::EndFlush));
    ASSERT_LT(rateSegment, events.size()) << "a rate change while running announces its segment";
    EXPECT_EQ(2.0, events[rateSegment].rate);

    LONGLONG stop = STOP_AT;
    {
        winsupport::Watchdog watchdog("IMediaSeeking::SetPositions", STATE_CHANGE_LIMIT);
        ASSERT_HR(S_OK,
                  m_seeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning));
    }
    m_sink->ClearRecords();
    ASSERT_HR(S_OK, SeekTo(0));
    // Since the rate change the stream runs free, so the stop may end it once more before
    // the seek: only an end after the seek's new segment closes the segment looked at.
    ASSERT_TRUE(m_sink->WaitFor(
        [](const std::vector<SinkRecord>& records) {
            const std::size_t segment = Find(records, Kind::NewSegment, Find(records, Kind::EndFlush));
            return Find(records, Kind::EndOfStream, segment) < records.size();
        },
        PLAYBACK_LIMIT));

    events = m_sink->Records();
    const std::size_t newSegment = Find(events, Kind::NewSegment, Find(events, Kind::EndFlush));
    ASSERT_LT(newSegment, events.size());
    EXPECT_EQ(0, events[newSegment].segmentStart);
    EXPECT_EQ(STOP_AT, events[newSegment].segmentStop);
    EXPECT_EQ(2.0, events[newSegment].rate);
    ExpectPlanCutAtTheStop(SamplesBetween(events, newSegment, events.size()),
                           PlanPlayback(m_file->Bytes(), LOOPED_TWICE, 1000).buffers, 2.0);
}

TEST_F(SeekingGraph, OnlyTheOutputPinSeeksAndItReportsNoCurrentPosition) {
    ComPtr<IMediaSeeking> pinSeeking = m_chain.OutputSeeking();
    ASSERT_TRUE(pinSeeking);
    LONGLONG current = 0;
    EXPECT_HR(E_NOTIMPL, pinSeeking->GetCurrentPosition(&current));

    ComPtr<IMediaPosition> position;
    EXPECT_HR(E_NOINTERFACE, m_chain.DecoderOutput()->QueryInterface(IID_IMediaPosition, position.OutVoid()));
    EXPECT_FALSE(position);
    // On the filter too, every seek of the graph would arrive twice.
    EXPECT_FALSE(m_chain.decoder.As<IMediaSeeking>(IID_IMediaSeeking));
}

}  // namespace
}  // namespace graphtest
