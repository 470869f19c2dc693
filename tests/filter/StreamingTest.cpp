// The decoder producing into a sink, with the faults a real graph brings: a reader that
// refuses to flush, a sink that keeps its buffer or blocks in Receive, seeks and state
// changes on two threads at once. Every wait has a deadline.
#include <algorithm>
#include <atomic>

#include "filter/DecoderInputPin.h"
#include "tests/support/filters/FakeAllocator.h"
#include "tests/support/chain/MemoryChain.h"
#include "tests/support/common/TestThread.h"
#include "winsupport/Watchdog.h"

namespace {

using testsupport::CapturedSample;
using testsupport::RecordingSink;
using testsupport::SinkRecord;
using testsupport::TestThread;
using Kind = SinkRecord::Kind;

// Each test's deadline, its set-up and tear-down aside.
constexpr std::chrono::milliseconds BODY_LIMIT{30000};

// 8000 Hz mono PCM: one block is one frame of 1250 units, a buffer 2000 blocks.
constexpr REFERENCE_TIME BLOCK_TIME = 1250;

// The PCM of blocks [first, end) of a PCM16 mono file: its bytes from there on.
std::vector<std::uint8_t> PcmFrom(const std::vector<std::uint8_t>& file, std::uint32_t first) {
    return std::vector<std::uint8_t>(file.begin() + 48 + 2 * first, file.end());
}

// The bytes of every sample recorded from `from` on.
std::vector<std::uint8_t> PcmAfter(const std::vector<SinkRecord>& events, size_t from = 0) {
    std::vector<std::uint8_t> pcm;
    for (size_t i = from; i < events.size(); ++i) {
        const std::vector<std::uint8_t>& bytes = events[i].sample.bytes;
        if (events[i].kind == Kind::Sample) pcm.insert(pcm.end(), bytes.begin(), bytes.end());
    }
    return pcm;
}

// Every sample that reached the sink's Receive, refused or not.
std::vector<CapturedSample> SamplesReceived(const std::vector<SinkRecord>& events) {
    std::vector<CapturedSample> samples;
    for (const SinkRecord& event : events)
        if (event.kind == Kind::Sample) samples.push_back(event.sample);
    return samples;
}

struct NewSegmentAt {
    REFERENCE_TIME start = -1, stop = -1;
    double rate = 0.0;
};

// The first new segment among events, or one of -1s.
NewSegmentAt FirstSegment(const std::vector<SinkRecord>& events) {
    for (const SinkRecord& event : events)
        if (event.kind == Kind::NewSegment) return {event.segmentStart, event.segmentStop, event.rate};
    return {};
}

size_t IndexOf(const std::vector<SinkRecord>& events, Kind kind, size_t from = 0) {
    for (size_t i = from; i < events.size(); ++i) {
        if (events[i].kind == kind) return i;
    }
    return events.size();
}

using StreamingTest = MemoryChainTest;

TEST_F(StreamingTest, PlaysTheWholeStreamAndEndsItOnce) {
    winsupport::Watchdog watchdog("playing to the end", BODY_LIMIT);
    fixtures::HeaderParams stream = SmallAdpcmStream();
    std::vector<std::uint8_t> file = fixtures::MakeRandomFile(stream, 21);
    ASSERT_EQ(ConnectInput(file), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    Pause();
    Run();
    ASSERT_TRUE(WaitForEnd());
    Sleep(100);  // a second end of stream would come right after the first
    EXPECT_EQ(m_Sink->CountOf(Kind::EndOfStream), 1u);
    std::vector<std::uint8_t> data(file.begin() + 48, file.end());
    EXPECT_EQ(PcmAfter(m_Sink->Records()), fixtures::DecodeAll(stream, data));
    auto samples = m_Sink->Samples();
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_TRUE(samples[0].discontinuity);
    for (size_t i = 1; i < samples.size(); ++i) {
        EXPECT_FALSE(samples[i].discontinuity) << i;
        EXPECT_EQ(samples[i].start, samples[i - 1].stop) << i;
    }
}

// A seek waits for a fill that is under way, whether or not the reader agrees to flush:
// the position never moves under a running fill, and production restarts from the target
// after the new segment has been announced.
class SeekDuringFillTest : public MemoryChainTest, public ::testing::WithParamInterface<HRESULT> {};

TEST_P(SeekDuringFillTest, SeekWaitsForTheFillAndRestartsAtTheTarget) {
    winsupport::Watchdog watchdog("seek during a fill", BODY_LIMIT);
    std::vector<std::uint8_t> file = fixtures::MakeRandomFile(Pcm16At8k(1, 8000), 22);
    ASSERT_EQ(ConnectInput(file), S_OK);
    m_Source->SetBeginFlushResult(GetParam());
    ASSERT_EQ(ConnectOutput(), S_OK);
    m_Sink->SetNewSegmentDelay(std::chrono::milliseconds(100));
    m_Source->HoldDataReads(true);
    Pause();
    Run();
    ASSERT_TRUE(m_Source->WaitUntilReadHeld(std::chrono::milliseconds(5000)));

    const REFERENCE_TIME target = 5000 * BLOCK_TIME;
    TestThread seek([this, target] { return SeekTo(target); });
    EXPECT_FALSE(seek.JoinWithin(300)) << "the position moved while a fill was reading";
    m_Source->HoldDataReads(false);
    ASSERT_TRUE(seek.JoinWithin(5000));
    EXPECT_EQ(seek.Result(), S_OK);
    ASSERT_TRUE(WaitForEnd());

    auto events = m_Sink->Records();
    size_t flush = IndexOf(events, Kind::BeginFlush);
    size_t endFlush = IndexOf(events, Kind::EndFlush, flush);
    size_t segment = IndexOf(events, Kind::NewSegment, endFlush);
    ASSERT_LT(segment, events.size());
    EXPECT_EQ(IndexOf(events, Kind::Sample, endFlush), segment + 1) << "a sample came before its segment";
    EXPECT_EQ(events[segment].segmentStart, target);
    EXPECT_EQ(events[segment].segmentStop, 8000 * BLOCK_TIME);
    EXPECT_EQ(events[segment].rate, 1.0);
    const CapturedSample& first = events[segment + 1].sample;
    EXPECT_TRUE(first.discontinuity);
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(PcmAfter(events, segment), PcmFrom(file, 5000));
}

INSTANTIATE_TEST_SUITE_P(ReaderFlush, SeekDuringFillTest, ::testing::Values(S_OK, E_FAIL),
                         [](const auto& info) { return info.param == S_OK ? "Flushes" : "RefusesToFlush"; });

// The only buffer is kept downstream, so the worker waits for it in GetBuffer; stopping
// the decoder must still end the worker, whatever the reader says to a flush.
class StopWhileBufferHeldTest : public MemoryChainTest, public ::testing::WithParamInterface<HRESULT> {};

TEST_P(StopWhileBufferHeldTest, StopEndsTheWorker) {
    winsupport::Watchdog watchdog("stop with the buffer held downstream", BODY_LIMIT);
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16At8k(1, 8000), 23)), S_OK);
    m_Source->SetBeginFlushResult(GetParam());
    ASSERT_EQ(ConnectOutput(), S_OK);
    m_Sink->Script(0, RecordingSink::Action::KeepUntilLetGo);
    Pause();
    Run();
    ASSERT_TRUE(m_Sink->WaitForSamples(1, std::chrono::milliseconds(5000)));
    const std::size_t reads = m_Source->ReadCount();

    TestThread stop([this] { return m_Decoder->Stop(); });
    ASSERT_TRUE(stop.JoinWithin(5000)) << "the worker never came back from GetBuffer";
    EXPECT_EQ(stop.Result(), S_OK);
    EXPECT_FALSE(m_Codec->DecoderInput()->ThreadExists());
    Sleep(100);
    EXPECT_EQ(m_Source->ReadCount(), reads) << "reads after the stop";
    EXPECT_EQ(m_Sink->CountOf(Kind::Sample), 1u);
}

INSTANTIATE_TEST_SUITE_P(ReaderFlush, StopWhileBufferHeldTest, ::testing::Values(S_OK, E_FAIL),
                         [](const auto& info) { return info.param == S_OK ? "Flushes" : "RefusesToFlush"; });

// A renderer may hold Receive until it is flushed; the seek's flush must free the worker.
TEST_F(StreamingTest, SeekFreesAWorkerBlockedInReceive) {
    winsupport::Watchdog watchdog("seek with Receive blocked", BODY_LIMIT);
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16At8k(1, 8000), 24)), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    m_Sink->Script(0, RecordingSink::Action::BlockUntilFreed);
    Pause();
    Run();
    ASSERT_TRUE(m_Sink->WaitForSamples(1, std::chrono::milliseconds(5000)));
    TestThread seek([this] { return SeekTo(1000 * BLOCK_TIME); });
    ASSERT_TRUE(seek.JoinWithin(5000)) << "the worker stayed in Receive";
    EXPECT_EQ(seek.Result(), S_OK);
    ASSERT_TRUE(m_Sink->WaitForSamples(2, std::chrono::milliseconds(5000)));  // production resumed
}

// A sink that wants no more, or fails, ends production quietly: no end of stream. A seek
// starts it again.
TEST_F(StreamingTest, RefusedDeliveryEndsProductionUntilTheNextSeek) {
    winsupport::Watchdog watchdog("refused delivery", BODY_LIMIT);
    for (HRESULT refusal : {S_FALSE, E_FAIL}) {
        SCOPED_TRACE(refusal);
        m_Sink->ClearRecords();
        m_Sink->Script(0, RecordingSink::Action::Answer, refusal);
        if (!m_Source) {
            ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16At8k(1, 8000), 25)), S_OK);
            ASSERT_EQ(ConnectOutput(), S_OK);
        }
        Pause();
        Run();
        ASSERT_TRUE(m_Sink->WaitForSamples(1, std::chrono::milliseconds(5000)));
        Sleep(200);
        EXPECT_EQ(m_Sink->CountOf(Kind::Sample), 1u);
        EXPECT_EQ(m_Sink->CountOf(Kind::EndOfStream), 0u);

        ASSERT_EQ(SeekTo(6000 * BLOCK_TIME), S_OK);
        ASSERT_TRUE(WaitForEnd());
        auto samples = SamplesReceived(m_Sink->Records());
        ASSERT_EQ(samples.size(), 2u);
        EXPECT_TRUE(samples[1].discontinuity);
        EXPECT_EQ(samples[1].start, 0);
        Stop();
    }
}

TEST_F(StreamingTest, SeekWhileStoppedOnlyMovesThePosition) {
    winsupport::Watchdog watchdog("seek while stopped", BODY_LIMIT);
    std::vector<std::uint8_t> file = fixtures::MakeRandomFile(Pcm16At8k(1, 8000), 26);
    ASSERT_EQ(ConnectInput(file), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    ASSERT_EQ(SeekTo(7000 * BLOCK_TIME), S_OK);
    EXPECT_EQ(m_Sink->CountOf(Kind::BeginFlush), 0u);
    EXPECT_FALSE(m_Codec->DecoderInput()->ThreadExists());
    Pause();
    Run();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(PcmAfter(m_Sink->Records()), PcmFrom(file, 7000));
}

// Seeks take the filter lock before the worker's, like state changes do; two threads
// doing both at once must never deadlock.
TEST_F(StreamingTest, SeeksAndStateChangesOnTwoThreadsNeverDeadlock) {
    winsupport::Watchdog watchdog("seeks against state changes", 2 * BODY_LIMIT);
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16At8k(1, 40000), 27)), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    m_Sink->Pause();
    m_Sink->Run(0);
    TestThread seeker([this] {
        HRESULT worst = S_OK;
        for (int i = 0; i < 150; ++i) {
            HRESULT hr = SeekTo((i * 7919 % 40000) * BLOCK_TIME);
            if (FAILED(hr)) worst = hr;
        }
        return worst;
    });
    TestThread switcher([this] {
        HRESULT worst = S_OK;
        for (int i = 0; i < 150; ++i) {
            HRESULT hr = (i % 2) ? m_Decoder->Stop() : m_Decoder->Run(0);
            if (FAILED(hr)) worst = hr;
        }
        return worst;
    });
    ASSERT_TRUE(seeker.JoinWithin(50000));
    ASSERT_TRUE(switcher.JoinWithin(50000));
    EXPECT_EQ(seeker.Result(), S_OK);
    EXPECT_EQ(switcher.Result(), S_OK);
}

// A filter that stays stopped must not keep a worker running: when a later pin cannot
// start, the pins started before it are stopped again.
TEST_F(StreamingTest, FailedPauseLeavesNoWorkerRunning) {
    winsupport::Watchdog watchdog("failed pause", BODY_LIMIT);
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16At8k(1, 8000), 28)), S_OK);
    FakeAllocator allocator;
    allocator.m_CommitResult = E_OUTOFMEMORY;
    ASSERT_EQ(m_Sink->Pin()->NotifyAllocator(&allocator, FALSE), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    EXPECT_EQ(m_Decoder->Pause(), E_OUTOFMEMORY);
    FILTER_STATE state;
    EXPECT_EQ(m_Decoder->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_FALSE(m_Codec->DecoderInput()->ThreadExists());
    // The allocator lives on this stack: let go of it before it goes.
    EXPECT_EQ(Pin(m_Decoder.Get(), 1)->Disconnect(), S_OK);
    EXPECT_EQ(m_Sink->InputPin()->Disconnect(), S_OK);
}

// The worker starts while the filter is still pausing and may reach the end of a short
// stream before the pause is over; that end of stream must still go downstream.
TEST_F(StreamingTest, EndOfStreamDuringThePauseIsPassedOn) {
    winsupport::Watchdog watchdog("end of stream during the pause", BODY_LIMIT);
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16At8k(1, 100), 30)), S_OK);
    FakeAllocator allocator;
    allocator.m_CommitDelay = 300;  // the output pin starts only after the worker is done
    ASSERT_EQ(m_Sink->Pin()->NotifyAllocator(&allocator, FALSE), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    m_Sink->Pause();
    EXPECT_EQ(m_Decoder->Pause(), S_OK);
    EXPECT_TRUE(WaitForEnd(2000));
    EXPECT_EQ(m_Sink->CountOf(Kind::Sample), 1u);
    Stop();
    EXPECT_EQ(Pin(m_Decoder.Get(), 1)->Disconnect(), S_OK);
    EXPECT_EQ(m_Sink->InputPin()->Disconnect(), S_OK);
}

// With nothing upstream any more, downstream is told at once that nothing will come.
TEST_F(StreamingTest, PauseWithTheInputGoneEndsTheStreamDownstream) {
    winsupport::Watchdog watchdog("pause without input", BODY_LIMIT);
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16At8k(1, 8000), 29)), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    ASSERT_EQ(Pin(m_Decoder.Get(), 0)->Disconnect(), S_OK);
    ASSERT_EQ(m_Source->OutputPin()->Disconnect(), S_OK);
    m_Sink->Pause();
    EXPECT_EQ(m_Decoder->Pause(), S_OK);
    EXPECT_EQ(m_Sink->CountOf(Kind::EndOfStream), 1u);
    EXPECT_EQ(m_Sink->CountOf(Kind::Sample), 0u);
}

}  // namespace

namespace {

// Every stream begins with a new segment at the seeking part's start, and plays from there
// with stamps from 0, whether or not a seek came before it: driven without a graph, which
// would seek on Stop by itself.
struct StreamStartCase {
    const char* name;
    bool seekWhileStopped;  // a seek to block 6000 before the second stream
};

class StreamStartTest : public MemoryChainTest, public ::testing::WithParamInterface<StreamStartCase> {};

TEST_P(StreamStartTest, EveryStreamBeginsWithASegmentAtTheStart) {
    winsupport::Watchdog watchdog("streams after Stop", BODY_LIMIT);
    const std::vector<std::uint8_t> file = fixtures::MakeRandomFile(Pcm16At8k(1, 8000), 28);
    ASSERT_EQ(ConnectInput(file), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    const REFERENCE_TIME duration = 8000 * BLOCK_TIME;

    for (int stream = 0; stream < 2; ++stream) {
        SCOPED_TRACE(stream);
        m_Sink->ClearRecords();
        const bool seeked = stream == 1 && GetParam().seekWhileStopped;
        if (seeked) {
            ASSERT_EQ(SeekTo(6000 * BLOCK_TIME), S_OK);
            EXPECT_EQ(m_Sink->CountOf(Kind::NewSegment), 0u) << "a seek while stopped only moves the position";
        }
        Pause();
        Run();
        ASSERT_TRUE(WaitForEnd());
        Stop();
        const std::vector<SinkRecord> events = m_Sink->Records();
        const size_t segment = IndexOf(events, Kind::NewSegment);
        ASSERT_LT(segment, events.size());
        EXPECT_LT(segment, IndexOf(events, Kind::Sample)) << "the segment comes before the first sample";
        EXPECT_EQ(m_Sink->CountOf(Kind::NewSegment), 1u);
        EXPECT_EQ(events[segment].segmentStart, seeked ? 6000 * BLOCK_TIME : 0);
        EXPECT_EQ(events[segment].segmentStop, duration);
        EXPECT_EQ(events[segment].rate, 1.0);
        const std::vector<CapturedSample> samples = SamplesReceived(events);
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples.front().start, 0) << "stamps start at 0 in every stream";
        EXPECT_TRUE(samples.front().discontinuity);
        EXPECT_EQ(PcmAfter(events), PcmFrom(file, seeked ? 6000 : 0)) << "the stream plays from its start";
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamStartTest,
                         ::testing::Values(StreamStartCase{"StopThenPause", false},
                                           StreamStartCase{"SeekWhileStoppedThenPause", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A downstream filter that seeks from inside Receive would make the worker wait for
// itself: the seek is refused, and the stream goes on to its end.
TEST_F(StreamingTest, ASeekFromTheStreamingThreadIsRefusedNotWaitedFor) {
    winsupport::Watchdog watchdog("a seek from inside Receive", BODY_LIMIT);
    ASSERT_EQ(ConnectInput(fixtures::MakeRandomFile(Pcm16At8k(1, 8000), 29)), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    ComPtr<IMediaSeeking> seeking = Seeking();
    ASSERT_TRUE(seeking);
    std::atomic<HRESULT> seek{S_OK}, rate{S_OK};
    m_Sink->OnReceive([&] {
        LONGLONG start = 0;
        seek = seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        rate = seeking->SetRate(2.0);
    });
    Pause();
    Run();
    ASSERT_TRUE(WaitForEnd());
    m_Sink->OnReceive(nullptr);
    EXPECT_EQ(seek.load(), VFW_E_WRONG_STATE);
    EXPECT_EQ(rate.load(), VFW_E_WRONG_STATE);
    EXPECT_EQ(m_Sink->CountOf(Kind::EndOfStream), 1u);
    LONGLONG start = 0;
    EXPECT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK)
        << "a client thread still seeks";
    Stop();
}

}  // namespace

namespace {

// 8000 Hz mono PCM, 8000 blocks (1 s); a buffer is 2000 blocks.
struct SegmentCase {
    const char* name;
    std::uint32_t startBlock;
    std::uint32_t stopBlock;     // where production ends
    std::size_t samples;         // buffers delivered
    std::uint32_t playedBlocks;  // frames in all of them
};

class StopPositionStreamTest : public MemoryChainTest, public ::testing::WithParamInterface<SegmentCase> {};

// Production ends at the stop position, the last buffer cut there, end of stream after
// it; a stop before the start delivers nothing but the end of the stream.
TEST_P(StopPositionStreamTest, ProductionEndsAtTheStopWithEndOfStream) {
    winsupport::Watchdog watchdog("playing up to a stop position", BODY_LIMIT);
    const SegmentCase& c = GetParam();
    const std::vector<std::uint8_t> file = fixtures::MakeRandomFile(Pcm16At8k(1, 8000), 30);
    ASSERT_EQ(ConnectInput(file), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    ComPtr<IMediaSeeking> seeking = Seeking();
    ASSERT_TRUE(seeking);
    LONGLONG start = c.startBlock * BLOCK_TIME, stop = c.stopBlock * BLOCK_TIME;
    ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    LONGLONG storedStop = 0;
    EXPECT_EQ(seeking->GetStopPosition(&storedStop), S_OK);
    EXPECT_EQ(storedStop, stop);

    Pause();
    Run();
    ASSERT_TRUE(WaitForEnd());
    Sleep(100);
    const std::vector<SinkRecord> events = m_Sink->Records();
    const std::vector<CapturedSample> samples = SamplesReceived(events);
    EXPECT_EQ(samples.size(), c.samples);
    EXPECT_EQ(m_Sink->CountOf(Kind::EndOfStream), 1u);
    EXPECT_EQ(IndexOf(events, Kind::EndOfStream), events.size() - 1) << "end of stream comes last";
    const NewSegmentAt segment = FirstSegment(events);
    EXPECT_EQ(segment.start, start);
    EXPECT_EQ(segment.stop, stop);
    const std::vector<std::uint8_t> pcm = PcmAfter(events);
    EXPECT_EQ(pcm.size(), 2u * c.playedBlocks);
    const std::vector<std::uint8_t> from = PcmFrom(file, c.startBlock);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), from.begin())) << "the PCM of the segment";
    if (!samples.empty()) {
        EXPECT_EQ(samples.back().stop, static_cast<REFERENCE_TIME>(c.playedBlocks) * BLOCK_TIME);
    }
    Stop();
}

INSTANTIATE_TEST_SUITE_P(Stops, StopPositionStreamTest,
                         ::testing::Values(SegmentCase{"InsideTheSecondBuffer", 1600, 3200, 1, 1600},
                                           SegmentCase{"AcrossBuffers", 0, 4500, 3, 4500},
                                           SegmentCase{"AtTheEnd", 6000, 8000, 1, 2000},
                                           SegmentCase{"BeyondTheEnd", 6000, 20000, 1, 2000},
                                           SegmentCase{"BeforeTheStart", 4000, 2000, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rate set while stopped is carried by the next stream's segment, and its stamps are
// media time over the rate; one set while playing goes through the pause of a seek and
// goes on from where playback got to, with stamps from 0.
TEST_F(StreamingTest, RatesScaleTheStampsFromTheNextBufferOn) {
    winsupport::Watchdog watchdog("rates", BODY_LIMIT);
    const std::vector<std::uint8_t> file = fixtures::MakeRandomFile(Pcm16At8k(1, 40000), 31);
    ASSERT_EQ(ConnectInput(file), S_OK);
    ASSERT_EQ(ConnectOutput(), S_OK);
    ComPtr<IMediaSeeking> seeking = Seeking();
    ASSERT_TRUE(seeking);

    ASSERT_EQ(seeking->SetRate(2.0), S_OK);
    m_Sink->Script(1, RecordingSink::Action::BlockUntilFreed);
    Pause();
    Run();
    ASSERT_TRUE(m_Sink->WaitUntilScriptTaken(std::chrono::milliseconds(5000)));
    std::vector<SinkRecord> events = m_Sink->Records();
    NewSegmentAt segment = FirstSegment(events);
    EXPECT_EQ(segment.rate, 2.0);
    std::vector<CapturedSample> samples = SamplesReceived(events);
    ASSERT_GE(samples.size(), 1u);
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples[0].stop, 2000 * BLOCK_TIME / 2) << "a buffer of 2000 blocks lasts half as long";

    // While the second buffer blocks downstream: back to the normal rate.
    m_Sink->ClearRecords();
    ASSERT_EQ(seeking->SetRate(1.0), S_OK);
    ASSERT_TRUE(m_Sink->WaitForSamples(1, std::chrono::milliseconds(5000)));
    events = m_Sink->Records();
    const size_t flush = IndexOf(events, Kind::BeginFlush);
    ASSERT_LT(flush, events.size()) << "a rate change while playing flushes like a seek";
    const size_t newSegment = IndexOf(events, Kind::NewSegment, flush);
    ASSERT_LT(newSegment, events.size());
    EXPECT_EQ(events[newSegment].rate, 1.0);
    EXPECT_EQ(events[newSegment].segmentStart, 4000 * BLOCK_TIME) << "from where playback had got to";
    samples = SamplesReceived(
        std::vector<SinkRecord>(events.begin() + static_cast<std::ptrdiff_t>(newSegment), events.end()));
    ASSERT_GE(samples.size(), 1u);
    EXPECT_EQ(samples[0].start, 0);
    EXPECT_EQ(samples[0].stop, 2000 * BLOCK_TIME);
    LONGLONG current = -1;
    EXPECT_EQ(seeking->GetPositions(&current, nullptr), S_OK);
    EXPECT_EQ(current, 4000 * BLOCK_TIME);
    Stop();
}

}  // namespace
