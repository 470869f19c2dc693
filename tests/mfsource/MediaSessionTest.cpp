// The source in Wine's Media Session, as desktop players use it: a topology from the source
// to the sample-grabber sink, run through Start, Pause, a seek, the end, Stop, Close and
// Shutdown, every step within a deadline; what reaches the sink is the planned PCM.
#include <gtest/gtest.h>

#include <windows.h>
#include <mferror.h>

#include <chrono>
#include <mutex>

#include "fixtures/SoundFixtures.h"
#include "tests/mfsource/MfTestSupport.h"
#include "tests/support/common/Limits.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/graph/LoopSettingsKey.h"
#include "tests/support/graph/PlaybackPlan.h"

namespace mftest {
namespace {

using graphtest::PLAYBACK_LIMIT;
using graphtest::STATE_CHANGE_LIMIT;

// Records every sample the grabber hands over, on the session's threads.
class GrabberCallback final : public IMFSampleGrabberSinkCallback {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IMFClockStateSink || riid == IID_IMFSampleGrabberSinkCallback) {
            *ppv = static_cast<IMFSampleGrabberSinkCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // outlives the session in the test
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP OnClockStart(MFTIME, LONGLONG) override { return S_OK; }
    STDMETHODIMP OnClockStop(MFTIME) override { return S_OK; }
    STDMETHODIMP OnClockPause(MFTIME) override { return S_OK; }
    STDMETHODIMP OnClockRestart(MFTIME) override { return S_OK; }
    STDMETHODIMP OnClockSetRate(MFTIME, float) override { return S_OK; }
    STDMETHODIMP OnSetPresentationClock(IMFPresentationClock*) override { return S_OK; }
    STDMETHODIMP OnProcessSample(REFGUID, DWORD, LONGLONG time, LONGLONG, const BYTE* bytes, DWORD size) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_samples.push_back({time, 0, false, std::vector<std::uint8_t>(bytes, bytes + size)});
        return S_OK;
    }
    STDMETHODIMP OnShutdown() override { return S_OK; }

    std::vector<ReadSample> Samples() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples;
    }

private:
    std::mutex m_mutex;
    std::vector<ReadSample> m_samples;
};

// Source -> sample grabber for the stream's PCM type.
HRESULT BuildTopology(IMFMediaSource* source, IMFSampleGrabberSinkCallback* callback, bool realTime,
                      ComPtr<IMFTopology>& topology) {
    ComPtr<IMFPresentationDescriptor> presentation;
    HRESULT hr = source->CreatePresentationDescriptor(presentation.Out());
    if (FAILED(hr)) return hr;
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> stream;
    hr = presentation->GetStreamDescriptorByIndex(0, &selected, stream.Out());
    if (FAILED(hr)) return hr;
    ComPtr<IMFMediaTypeHandler> handler;
    ComPtr<IMFMediaType> type;
    if (FAILED(hr = stream->GetMediaTypeHandler(handler.Out()))) return hr;
    if (FAILED(hr = handler->GetCurrentMediaType(type.Out()))) return hr;

    ComPtr<IMFActivate> sink;
    if (FAILED(hr = MFCreateSampleGrabberSinkActivate(type.Get(), callback, sink.Out()))) return hr;
    // Otherwise as fast as the session can go: no waiting for the clock.
    if (!realTime && FAILED(hr = sink->SetUINT32(MF_SAMPLEGRABBERSINK_IGNORE_CLOCK, TRUE))) return hr;

    if (FAILED(hr = MFCreateTopology(topology.Out()))) return hr;
    ComPtr<IMFTopologyNode> sourceNode, outputNode;
    if (FAILED(hr = MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, sourceNode.Out()))) return hr;
    sourceNode->SetUnknown(MF_TOPONODE_SOURCE, source);
    sourceNode->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, presentation.Get());
    sourceNode->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, stream.Get());
    if (FAILED(hr = MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, outputNode.Out()))) return hr;
    outputNode->SetObject(sink.Get());
    topology->AddNode(sourceNode.Get());
    topology->AddNode(outputNode.Get());
    return sourceNode->ConnectOutput(0, outputNode.Get(), 0);
}

// Polls until done() holds or the limit passes: the counts it reads are kept by the sink's
// callback, which notifies nobody.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(2);
    }
    return true;
}

PROPVARIANT Position(LONGLONG time) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_I8;
    value.hVal.QuadPart = time;
    return value;
}

class Session : public MfTest {
protected:
    void SetUp() override {
        MfTest::SetUp();
        ASSERT_HR(S_OK, MFCreateMediaSession(nullptr, m_session.Out()));
    }
    void TearDown() override {
        if (m_session) {
            if (SUCCEEDED(m_session->Close())) WaitForEvent(m_session.Get(), MESessionClosed, STATE_CHANGE_LIMIT);
            m_session->Shutdown();
        }
        if (m_source) m_source->Shutdown();
        m_session.Reset();
        m_source.Reset();
        MfTest::TearDown();
    }

    void Open(const std::wstring& path, bool realTime = false) {
        ASSERT_HR(S_OK, CreateSource(path, m_source));
        ComPtr<IMFTopology> topology;
        ASSERT_HR(S_OK, BuildTopology(m_source.Get(), &m_callback, realTime, topology));
        ASSERT_HR(S_OK, m_session->SetTopology(0, topology.Get()));
    }

    ComPtr<IMFMediaSession> m_session;
    ComPtr<IMFMediaSource> m_source;
    GrabberCallback m_callback;
};

TEST_F(Session, PlaysTheWholeFileToTheEndAndCloses) {
    graphtest::ScopedLoopSettings settings({.loopCount = "1"});
    const fixtures::HeaderParams params{.channels = 2, .blockCount = 400, .loopStart = 100};
    testsupport::TempFile file(fixtures::MakeRandomFile(params, 12), ".sew");
    const auto plan = graphtest::PlanPlayback(file.Bytes(), {1, false}, 100000);
    ASSERT_NO_FATAL_FAILURE(Open(file.Path()));

    PROPVARIANT empty;
    PropVariantInit(&empty);
    ASSERT_HR(S_OK, m_session->Start(&GUID_NULL, &empty));
    std::vector<MediaEventType> seen;
    ASSERT_HR(S_OK, WaitForEvent(m_session.Get(), MESessionStarted, STATE_CHANGE_LIMIT, &seen));
    ASSERT_HR(S_OK, WaitForEvent(m_session.Get(), MESessionEnded, PLAYBACK_LIMIT, &seen));
    ReadResult received;
    received.samples = m_callback.Samples();
    EXPECT_TRUE(graphtest::ConcatenatedPcm(plan.buffers) == received.Concatenated());

    ASSERT_HR(S_OK, m_session->Stop());
    ASSERT_HR(S_OK, WaitForEvent(m_session.Get(), MESessionStopped, STATE_CHANGE_LIMIT));
}

TEST_F(Session, PausesSeeksStopsAndCloses) {
    graphtest::ScopedLoopSettings settings;
    const fixtures::HeaderParams params{.channels = 1, .samplesPerBlock = 16, .sampleRate = 8000, .blockCount = 4000};
    testsupport::TempFile file(fixtures::MakeRandomFile(params, 13), ".bgm");
    // In real time, so that the session is still running when it is paused; the start at a
    // position then goes to half a second before the end of the 8 s stream.
    constexpr LONGLONG SEEK = 75'000'000;
    const auto plan = graphtest::PlanPlayback(file.Bytes(), {}, 2, SEEK);
    ASSERT_NO_FATAL_FAILURE(Open(file.Path(), true));

    PROPVARIANT empty;
    PropVariantInit(&empty);
    ASSERT_HR(S_OK, m_session->Start(&GUID_NULL, &empty));
    ASSERT_HR(S_OK, WaitForEvent(m_session.Get(), MESessionStarted, STATE_CHANGE_LIMIT));
    // Wine 8's session cannot pause a real-time sink at every moment, nor restart it from a
    // pause; the test keeps to what it does handle. A timer of the sink's that is due when the
    // clock pauses still fires after the pause cancelled it, on a clock timer that the sink's
    // Stop then frees: so the pause comes once the sink has presented its first sample, whose
    // timer is due at once, and its next timer lies a buffer ahead. A restart from the pause
    // releases every pending timer twice (clock_change_state hands them out, then
    // present_clock_timer_callback_Invoke releases them again), a use after free that
    // crashes a work queue thread; and a sample grabber restarted at a new position drops the
    // samples and the end marker that reached it while paused, so the session never ends.
    // Stopping cancels the sink's timer and empties the requests on both sides. The seek
    // while paused is checked on the source itself (SourceLifecycleTest).
    ASSERT_TRUE(WaitUntil([&] { return !m_callback.Samples().empty(); }, PLAYBACK_LIMIT))
        << "the sink presented no sample";
    ASSERT_HR(S_OK, m_session->Pause());
    ASSERT_HR(S_OK, WaitForEvent(m_session.Get(), MESessionPaused, STATE_CHANGE_LIMIT));
    ASSERT_HR(S_OK, m_session->Stop());
    ASSERT_HR(S_OK, WaitForEvent(m_session.Get(), MESessionStopped, STATE_CHANGE_LIMIT));
    PROPVARIANT position = Position(SEEK);
    ASSERT_HR(S_OK, m_session->Start(&GUID_NULL, &position));
    ASSERT_HR(S_OK, WaitForEvent(m_session.Get(), MESessionStarted, STATE_CHANGE_LIMIT));
    ASSERT_HR(S_OK, WaitForEvent(m_session.Get(), MESessionEnded, PLAYBACK_LIMIT));
    // The first sample stamped at the seek carries the filter's first buffer from there.
    bool found = false;
    for (const ReadSample& sample : m_callback.Samples()) {
        if (sample.time == SEEK + plan.buffers[0].start) {
            EXPECT_TRUE(plan.buffers[0].pcm == sample.bytes);
            found = true;
            break;
        }
    }
    EXPECT_TRUE(found) << "no sample at the seek position reached the sink";

    ASSERT_HR(S_OK, m_session->Stop());
    ASSERT_HR(S_OK, WaitForEvent(m_session.Get(), MESessionStopped, STATE_CHANGE_LIMIT));
    ASSERT_HR(S_OK, m_session->Close());
    ASSERT_HR(S_OK, WaitForEvent(m_session.Get(), MESessionClosed, STATE_CHANGE_LIMIT));
    ASSERT_HR(S_OK, m_session->Shutdown());
    ASSERT_HR(S_OK, m_source->Shutdown());
    m_session.Reset();
    m_source.Reset();
}

}  // namespace
}  // namespace mftest
