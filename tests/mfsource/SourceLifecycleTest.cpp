// The media source driven directly, as the session and the reader drive it: the events of
// each state change in order, sample requests with their tokens, the forced loop without a
// duration, every call after Shutdown, and Shutdown while reads are under way.
#include <gtest/gtest.h>

#include <windows.h>
#include <mferror.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "fixtures/SoundFixtures.h"
#include "tests/mfsource/MfTestSupport.h"
#include "tests/support/common/Limits.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/graph/LoopSettingsKey.h"
#include "tests/support/graph/PlaybackPlan.h"
#include "winsupport/Watchdog.h"

namespace mftest {
namespace {

using graphtest::STATE_CHANGE_LIMIT;

// Drives a media source by hand and checks the events, samples and results it gives back, with a
// playback plan of the same file as the measure for times, marks and counts. The Source fixture
// holds the objects, and its calls have an order: Open makes the file, the source and the
// presentation, StartAndExpect starts it and takes the stream from an event, and only then can
// samples be requested. A request and its sample are separate steps, the sample arriving later as
// an event that NextSample waits for. The source and the stream have a queue each, and waiting for
// one event uses up those before it. Times are in units of 100 ns, so 10'000'000 is one second.
PROPVARIANT Position(LONGLONG time) {
    PROPVARIANT value;
    PropVariantInit(&value);
    // The variant type Start expects for a position in its default time format, which GUID_NULL
    // selects.
    value.vt = VT_I8;
    value.hVal.QuadPart = time;
    return value;
}

// A VT_EMPTY position asks Start to go on from the current position, which is how the tests begin
// playing and how they resume after a pause.
PROPVARIANT Empty() {
    PROPVARIANT value;
    PropVariantInit(&value);
    return value;
}

// A token that only says who it is.
class Token final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = this;
            // The pointer handed out counts as a reference, which the caller releases.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    // Reaching zero deletes nothing, since the token lives on the test's stack; the count is kept
    // only to be read. It is changed with interlocked calls because the source may hold and
    // release the token on worker threads.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_references)); }
    LONG References() const { return m_references; }

private:
    volatile LONG m_references = 1;  // the test's own
};

class Source : public MfTest {
protected:
    // An ASSERT in here leaves only this function, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Open(const fixtures::HeaderParams& params, const char* suffix = ".sew") {
        // The file belongs to the fixture and so outlasts TearDown, where the source that reads it
        // is released.
        m_file.emplace(fixtures::MakeRandomFile(params, 8), suffix);
        ASSERT_HR(S_OK, CreateSource(m_file->Path(), m_source));
        ASSERT_HR(S_OK, m_source->CreatePresentationDescriptor(m_presentation.Out()));
    }
    // The interfaces are released before the base class's turn, because Media Foundation objects
    // should be gone before the runtime is shut down. The source is null when Open failed or the
    // test has already released it; a second Shutdown only returns an error, which is ignored
    // here.
    void TearDown() override {
        if (m_source) m_source->Shutdown();
        m_stream.Reset();
        m_presentation.Reset();
        m_source.Reset();
        MfTest::TearDown();
    }

    // Starts and takes the stream from MENewStream (or MEUpdatedStream).
    void StartAndExpect(const PROPVARIANT& position, MediaEventType streamEvent, MediaEventType sourceEvent,
                        MediaEventType streamStateEvent) {
        ASSERT_HR(S_OK, m_source->Start(m_presentation.Get(), &GUID_NULL, &position));
        ComPtr<IMFMediaEvent> event;
        // This wait must come before the one for the source's event: both are on the source's
        // queue, and waiting for the later one first would swallow the event that carries the
        // stream.
        ASSERT_HR(S_OK, WaitForEvent(m_source.Get(), streamEvent, STATE_CHANGE_LIMIT, nullptr, &event));
        PROPVARIANT value;
        ASSERT_HR(S_OK, event->GetValue(&value));
        // Checked before `punkVal` is read, which means something only for this type.
        ASSERT_EQ(VT_UNKNOWN, value.vt);
        // The query gives `m_stream` a reference of its own before the clear releases the
        // variant's.
        m_stream = ComPtr<IUnknown>::Share(value.punkVal).As<IMFMediaStream>(IID_IMFMediaStream);
        PropVariantClear(&value);
        ASSERT_TRUE(m_stream);
        ASSERT_HR(S_OK, WaitForEvent(m_source.Get(), sourceEvent, STATE_CHANGE_LIMIT));
        // The stream's own queue, so its order relative to the source's events is not tested.
        ASSERT_HR(S_OK, WaitForEvent(m_stream.Get(), streamStateEvent, STATE_CHANGE_LIMIT));
    }

    // Waits for a sample but does not request one; the caller must have a request open. The result
    // is empty when the wait fails or times out. Other events met on the way are used up and show
    // only in `seen`.
    ComPtr<IMFSample> NextSample(std::vector<MediaEventType>* seen = nullptr) {
        ComPtr<IMFMediaEvent> event;
        if (FAILED(WaitForEvent(m_stream.Get(), MEMediaSample, STATE_CHANGE_LIMIT, seen, &event))) return {};
        PROPVARIANT value;
        event->GetValue(&value);
        ComPtr<IMFSample> sample = ComPtr<IUnknown>::Share(value.punkVal).As<IMFSample>(IID_IMFSample);
        PropVariantClear(&value);
        return sample;
    }

    std::optional<testsupport::TempFile> m_file;
    ComPtr<IMFMediaSource> m_source;
    ComPtr<IMFPresentationDescriptor> m_presentation;
    // Empty until the first StartAndExpect; each later call replaces it with the stream its event
    // carries.
    ComPtr<IMFMediaStream> m_stream;
};

// One long run, because each step needs the state the one before it left: started, paused,
// resumed, seeked while running, seeked while paused, stopped, shut down.
TEST_F(Source, StateChangesRaiseTheirEventsAndSamplesCarryTheirTokens) {
    graphtest::ScopedLoopSettings settings;
    ASSERT_NO_FATAL_FAILURE(Open({.channels = 2, .blockCount = 2000, .loopStart = 10}));
    ASSERT_NO_FATAL_FAILURE(StartAndExpect(Empty(), MENewStream, MESourceStarted, MEStreamStarted));

    Token token;
    ASSERT_HR(S_OK, m_stream->RequestSample(&token));
    ComPtr<IMFSample> sample = NextSample();
    ASSERT_TRUE(sample);
    ComPtr<IUnknown> carried;
    ASSERT_HR(S_OK, sample->GetUnknown(MFSampleExtension_Token, IID_IUnknown, carried.OutVoid()));
    // COM identity: a query for IUnknown on the same object gives the same pointer, so comparing
    // pointers shows it is this very token.
    EXPECT_EQ(static_cast<IUnknown*>(&token), carried.Get());
    // Both references go now, since the sample holds the token as an attribute and either would
    // raise the count checked at the end.
    carried.Reset();
    sample.Reset();

    ASSERT_HR(S_OK, m_source->Pause());
    ASSERT_HR(S_OK, WaitForEvent(m_source.Get(), MESourcePaused, STATE_CHANGE_LIMIT));
    ASSERT_HR(S_OK, WaitForEvent(m_stream.Get(), MEStreamPaused, STATE_CHANGE_LIMIT));
    // The source is already paused; only a running one can be.
    EXPECT_HR(MF_E_INVALID_STATE_TRANSITION, m_source->Pause());
    // A request while paused waits for the resume.
    ASSERT_HR(S_OK, m_stream->RequestSample(nullptr));
    // The stream is known from the first start, hence MEUpdatedStream in place of MENewStream.
    // With no position given this is a start and not a seek.
    ASSERT_NO_FATAL_FAILURE(StartAndExpect(Empty(), MEUpdatedStream, MESourceStarted, MEStreamStarted));
    // No new request is made: this sample answers the one left open during the pause.
    sample = NextSample();
    ASSERT_TRUE(sample);
    UINT32 discontinuity = 0;
    // A missing attribute and a zero both mean an unmarked sample.
    EXPECT_TRUE(FAILED(sample->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity)) || !discontinuity)
        << "a resume continues the run";

    // A start with a position while running is a seek.
    ASSERT_NO_FATAL_FAILURE(StartAndExpect(Position(10'000'000), MEUpdatedStream, MESourceSeeked, MEStreamSeeked));
    ASSERT_HR(S_OK, m_stream->RequestSample(nullptr));
    sample = NextSample();
    ASSERT_TRUE(sample);
    LONGLONG time = 0;
    sample->GetSampleTime(&time);
    const auto plan = graphtest::PlanPlayback(m_file->Bytes(), {}, 1, 10'000'000);
    // The plan's stamps count from the seek and the source's from the start of the presentation. A
    // buffer planned at 0 is expected at 10'000'000.
    EXPECT_EQ(10'000'000 + plan.buffers[0].start, time);
    // Unlike after the resume, the attribute has to be there and set, because the seek breaks the
    // run.
    EXPECT_HR(S_OK, sample->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity));
    EXPECT_TRUE(discontinuity);

    // So is one while paused: a request that waited for it is served from the new position.
    ASSERT_HR(S_OK, m_source->Pause());
    ASSERT_HR(S_OK, WaitForEvent(m_source.Get(), MESourcePaused, STATE_CHANGE_LIMIT));
    ASSERT_HR(S_OK, WaitForEvent(m_stream.Get(), MEStreamPaused, STATE_CHANGE_LIMIT));
    ASSERT_HR(S_OK, m_stream->RequestSample(nullptr));
    ASSERT_NO_FATAL_FAILURE(StartAndExpect(Position(5'000'000), MEUpdatedStream, MESourceSeeked, MEStreamSeeked));
    sample = NextSample();
    ASSERT_TRUE(sample);
    sample->GetSampleTime(&time);
    const auto fromPause = graphtest::PlanPlayback(m_file->Bytes(), {}, 1, 5'000'000);
    EXPECT_EQ(5'000'000 + fromPause.buffers[0].start, time);
    // Cleared so that the 1 left from the seek before cannot pass for this sample's mark.
    discontinuity = 0;
    EXPECT_HR(S_OK, sample->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity));
    EXPECT_TRUE(discontinuity);

    ASSERT_HR(S_OK, m_source->Stop());
    ASSERT_HR(S_OK, WaitForEvent(m_source.Get(), MESourceStopped, STATE_CHANGE_LIMIT));
    ASSERT_HR(S_OK, WaitForEvent(m_stream.Get(), MEStreamStopped, STATE_CHANGE_LIMIT));
    // A stopped stream refuses the request at once, where a paused one keeps it.
    EXPECT_HR(MF_E_MEDIA_SOURCE_WRONGSTATE, m_stream->RequestSample(nullptr));
    ASSERT_HR(S_OK, m_source->Shutdown());
    // Back at the 1 it began with, so each reference taken on the token has been released.
    EXPECT_EQ(1, token.References()) << "the source let go of the token";
}

// 150 blocks of 16 samples at 8000 Hz are 2400 frames, or 0.3 s, so the end comes quickly.
TEST_F(Source, EndOfTheStreamEndsThePresentation) {
    graphtest::ScopedLoopSettings settings;
    ASSERT_NO_FATAL_FAILURE(Open({.channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 150}));
    // The 100 is a ceiling on the planned buffers. It must stay above what the file yields, or the
    // count compared below would come out too small.
    const auto plan = graphtest::PlanPlayback(m_file->Bytes(), {}, 100);
    ASSERT_NO_FATAL_FAILURE(StartAndExpect(Empty(), MENewStream, MESourceStarted, MEStreamStarted));
    // The `<=` sends one request more than there are buffers, so the end is also reached by a
    // source that reports it only when asked for more than it has.
    for (std::size_t i = 0; i <= plan.buffers.size(); ++i) ASSERT_HR(S_OK, m_stream->RequestSample(nullptr));
    std::vector<MediaEventType> seen;
    ASSERT_HR(S_OK, WaitForEvent(m_stream.Get(), MEEndOfStream, STATE_CHANGE_LIMIT, &seen));
    // `seen` holds whatever event types came before the end, so only the samples are counted.
    EXPECT_EQ(plan.buffers.size(), static_cast<std::size_t>(std::count(seen.begin(), seen.end(), MEMediaSample)));
    ASSERT_HR(S_OK, WaitForEvent(m_source.Get(), MEEndOfPresentation, STATE_CHANGE_LIMIT));
}

TEST_F(Source, ForcedLoopHasNoDurationAndMarksEachReturnToTheLoop) {
    graphtest::ScopedLoopSettings settings({.forceLoop = "1"});
    const fixtures::HeaderParams params{.codec = sound::CODEC_PCM16,
                                        .channels = 1,
                                        .samplesPerBlock = 1,
                                        .sampleRate = 8000,
                                        .blockCount = 3000,
                                        .loopStart = 0};
    ASSERT_NO_FATAL_FAILURE(Open(params));
    UINT64 duration = 0;
    // Playback without an end has no length, so the attribute must be absent and not merely zero.
    EXPECT_HR(MF_E_ATTRIBUTENOTFOUND, m_presentation->GetUINT64(MF_PD_DURATION, &duration));
    // The plan would go on for ever, so it is cut here, and the test stops after as many samples
    // without waiting for an end.
    constexpr std::size_t BUFFERS = 20;
    const auto plan = graphtest::PlanPlayback(m_file->Bytes(), {0, true}, BUFFERS);
    ASSERT_EQ(BUFFERS, plan.buffers.size());
    ASSERT_NO_FATAL_FAILURE(StartAndExpect(Empty(), MENewStream, MESourceStarted, MEStreamStarted));
    // One request is open at a time, so sample i answers request i and can be held against buffer
    // i.
    for (std::size_t i = 0; i < BUFFERS; ++i) {
        ASSERT_HR(S_OK, m_stream->RequestSample(nullptr));
        ComPtr<IMFSample> sample = NextSample();
        ASSERT_TRUE(sample) << "sample " << i;
        // Stays 0 when the sample lacks the attribute, which then counts as no mark.
        UINT32 discontinuity = 0;
        sample->GetUINT32(MFSampleExtension_Discontinuity, &discontinuity);
        EXPECT_EQ(plan.buffers[i].discontinuity, discontinuity != 0) << "sample " << i;
        LONGLONG time = 0;
        sample->GetSampleTime(&time);
        EXPECT_EQ(plan.buffers[i].start, time) << "sample " << i;
    }
}

TEST_F(Source, EveryCallAfterShutdownAnswersShutdown) {
    ASSERT_NO_FATAL_FAILURE(Open({.channels = 2, .blockCount = 100}));
    ASSERT_NO_FATAL_FAILURE(StartAndExpect(Empty(), MENewStream, MESourceStarted, MEStreamStarted));
    ASSERT_HR(S_OK, m_source->Shutdown());

    const PROPVARIANT empty = Empty();
    DWORD characteristics = 0;
    ComPtr<IMFPresentationDescriptor> presentation;
    ComPtr<IMFMediaEvent> event;
    ComPtr<IMFMediaSource> fromStream;
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    ComPtr<IMFRateControl> rate;
    // The calls are made while this table is filled, and a braced list is evaluated from top to
    // bottom. The results are compared only afterwards. A second Shutdown is among them and must
    // answer like the rest.
    const struct {
        const char* name;
        HRESULT result;
    } calls[] = {
        {"Start", m_source->Start(m_presentation.Get(), &GUID_NULL, &empty)},
        {"Pause", m_source->Pause()},
        {"Stop", m_source->Stop()},
        {"Shutdown", m_source->Shutdown()},
        {"GetCharacteristics", m_source->GetCharacteristics(&characteristics)},
        {"CreatePresentationDescriptor", m_source->CreatePresentationDescriptor(presentation.Out())},
        {"GetEvent", m_source->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Out())},
        {"QueueEvent", m_source->QueueEvent(MEUnknown, GUID_NULL, S_OK, nullptr)},
        {"GetService", MFGetService(m_source.Get(), MF_RATE_CONTROL_SERVICE, IID_IMFRateControl, rate.OutVoid())},
        {"stream RequestSample", m_stream->RequestSample(nullptr)},
        {"stream GetEvent", m_stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, event.Out())},
        {"stream GetMediaSource", m_stream->GetMediaSource(fromStream.Out())},
        {"stream GetStreamDescriptor", m_stream->GetStreamDescriptor(streamDescriptor.Out())},
    };
    // EXPECT and not ASSERT, so that one run names each call that answers wrongly.
    for (const auto& call : calls) EXPECT_EQ(MF_E_SHUTDOWN, call.result) << call.name;
}

TEST_F(Source, RatesAreForwardOnlyAsTheFilterTakesThem) {
    ASSERT_NO_FATAL_FAILURE(Open({.channels = 2, .blockCount = 100}));
    ComPtr<IMFRateSupport> support;
    ComPtr<IMFRateControl> control;
    ASSERT_HR(S_OK, MFGetService(m_source.Get(), MF_RATE_CONTROL_SERVICE, IID_IMFRateSupport, support.OutVoid()));
    ASSERT_HR(S_OK, MFGetService(m_source.Get(), MF_RATE_CONTROL_SERVICE, IID_IMFRateControl, control.OutVoid()));
    // Each row is put to both interfaces, which must agree. Zero, a denormal and infinity are
    // refused as rates, a negative one as reverse play, and the last row for thinning although its
    // rate is positive and finite.
    const struct {
        float rate;
        BOOL thin;
        HRESULT result;
    } cases[] = {{1.0f, FALSE, S_OK},
                 {0.25f, FALSE, S_OK},
                 {8.0f, FALSE, S_OK},
                 {0.0f, FALSE, MF_E_UNSUPPORTED_RATE},
                 {1e-40f, FALSE, MF_E_UNSUPPORTED_RATE},  // denormal
                 {HUGE_VALF, FALSE, MF_E_UNSUPPORTED_RATE},
                 {-1.0f, FALSE, MF_E_REVERSE_UNSUPPORTED},
                 {2.0f, TRUE, MF_E_THINNING_UNSUPPORTED}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, support->IsRateSupported(c.thin, c.rate, nullptr)) << c.rate;
        EXPECT_EQ(c.result, control->SetRate(c.thin, c.rate)) << c.rate;
    }
    float rate = 0;
    ASSERT_HR(S_OK, control->GetRate(nullptr, &rate));
    // 8.0 is the last accepted row. The refused ones after it must leave the rate as it was.
    EXPECT_EQ(8.0f, rate);
    ASSERT_HR(S_OK, WaitForEvent(m_source.Get(), MESourceRateChanged, STATE_CHANGE_LIMIT));
}

// Shutdown from another thread while the work queue is filling requested samples: it
// returns promptly and nothing is delivered afterwards that could touch freed state.
TEST_F(Source, ShutdownDuringReadsReturnsPromptly) {
    // With the loop forced the file does not run out, so there is still work for the queue when
    // Shutdown comes.
    graphtest::ScopedLoopSettings settings({.forceLoop = "1"});
    ASSERT_NO_FATAL_FAILURE(
        Open({.channels = 6, .samplesPerBlock = 254, .sampleRate = 44100, .blockCount = 400, .loopStart = 0}));
    ASSERT_NO_FATAL_FAILURE(StartAndExpect(Empty(), MENewStream, MESourceStarted, MEStreamStarted));
    // Each round opens 50 requests, and the first 19 take one sample each. At Shutdown 1000
    // requests have been made and 19 samples taken, which leaves 981 either still to be filled or
    // waiting as events.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 50; ++i) ASSERT_HR(S_OK, m_stream->RequestSample(nullptr));
        if (round < 19) {
            ASSERT_TRUE(NextSample());
            continue;
        }
        // The join below has no time limit of its own; the watchdog supplies one in case Shutdown
        // hangs.
        winsupport::Watchdog watchdog("Shutdown during reads", std::chrono::milliseconds(5000));
        // Written by the other thread and read after the join, which orders the two accesses. The
        // initial failure shows if nothing was stored.
        HRESULT hr = E_FAIL;
        std::thread other([&] { hr = m_source->Shutdown(); });
        other.join();
        EXPECT_HR(S_OK, hr);
    }
    EXPECT_HR(MF_E_SHUTDOWN, m_stream->RequestSample(nullptr));
    // The module can report S_OK only when its objects are gone, so the test's own references have
    // to go first. TearDown then finds no source to shut down.
    m_stream.Reset();
    m_presentation.Reset();
    m_source.Reset();
    // The commands still queued are dropped with the queue; the one running finishes.
    const auto deadline = std::chrono::steady_clock::now() + STATE_CHANGE_LIMIT;
    // The last reference may be released on a worker thread, at a moment the test cannot wait on,
    // so it polls up to the deadline.
    while (graphtest::DecoderModule::Instance().CanUnloadNow() != S_OK && std::chrono::steady_clock::now() < deadline) {
        Sleep(5);
    }
    // Asked once more, so that a loop that ended at the deadline fails here.
    EXPECT_HR(S_OK, graphtest::DecoderModule::Instance().CanUnloadNow()) << "the source outlived its queue";
}

}  // namespace
}  // namespace mftest
