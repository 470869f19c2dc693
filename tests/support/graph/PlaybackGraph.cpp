/*
 * Builds a DirectShow graph and drives it through its states, with a watchdog around direct
 * connections, state changes and teardown. A test adds a source, decoder and capture sink,
 * connects their pins, then calls CompleteCaptureSink for the last link. Run, Pause and Stop go
 * through ChangeState, which issues the call and lets WaitForState poll until the graph has
 * arrived. DrainEvents and WaitForCompletion take events off the same queue and append them to
 * m_events, so an event read by one is no longer there for the other.
 */
#include "tests/support/graph/PlaybackGraph.h"

#include <evcode.h>
#include <qedit.h>

#include "filter/FilterGuids.h"
#include "tests/support/filters/Pins.h"
#include "winsupport/Watchdog.h"
#include "tests/support/graph/WineFilterIds.h"

namespace graphtest {

PlaybackGraph::PlaybackGraph() {
    // COM must already be initialised on this thread. On failure the interfaces stay empty, so
    // Created() has to be checked before the methods that use m_builder directly.
    if (FAILED(
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_builder.OutVoid())))
        return;
    m_control = m_builder.As<IMediaControl>(IID_IMediaControl);
    m_event = m_builder.As<IMediaEvent>(IID_IMediaEvent);
}

PlaybackGraph::~PlaybackGraph() {
    if (m_control) Stop();
    // Releasing the graph releases every filter in it; the deadline covers their teardown.
    winsupport::Watchdog watchdog("releasing the filter graph", STATE_CHANGE_LIMIT);
    // Left to the member destructors, these references would go after the watchdog's scope had
    // ended. m_builder comes last, so the graph outlives the interfaces and filters held beside
    // it.
    m_grabber.Reset();
    m_captureRenderer.Reset();
    m_event.Reset();
    m_control.Reset();
    m_builder.Reset();
}

ComPtr<IMediaSeeking> PlaybackGraph::Seeking() const { return m_builder.As<IMediaSeeking>(IID_IMediaSeeking); }

HRESULT PlaybackGraph::AddSourceFilter(const std::wstring& path, ComPtr<IBaseFilter>& source) {
    // The path is passed twice: as the file to open and as the filter's name in the graph.
    return m_builder->AddSourceFilter(path.c_str(), path.c_str(), source.Out());
}

HRESULT PlaybackGraph::AddFileSource(const std::wstring& path, const AM_MEDIA_TYPE* type, ComPtr<IBaseFilter>& source) {
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.OutVoid());
    if (FAILED(hr)) return hr;
    // The filter joins the graph before the file is loaded, so it stays there, and in source, when
    // a later step fails.
    hr = m_builder->AddFilter(source.Get(), L"Source");
    if (FAILED(hr)) return hr;
    auto fileSource = source.As<IFileSourceFilter>(IID_IFileSourceFilter);
    if (!fileSource) return E_NOINTERFACE;
    return fileSource->Load(path.c_str(), type);
}

HRESULT PlaybackGraph::AddDecoder(ComPtr<IBaseFilter>& decoder) {
    HRESULT hr =
        CoCreateInstance(CLSID_NaloAudioCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, decoder.OutVoid());
    if (FAILED(hr)) return hr;
    return m_builder->AddFilter(decoder.Get(), L"Decoder");
}

HRESULT PlaybackGraph::AddCaptureSink(SampleCapture* capture, ComPtr<IBaseFilter>& grabber) {
    HRESULT hr = CoCreateInstance(testsupport::CLSID_SampleGrabberFilter, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, grabber.OutVoid());
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(testsupport::CLSID_NullRendererFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          m_captureRenderer.OutVoid());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = m_builder->AddFilter(grabber.Get(), L"Grabber"))) return hr;
    if (FAILED(hr = m_builder->AddFilter(m_captureRenderer.Get(), L"Null renderer"))) return hr;
    // Kept besides being returned, because CompleteCaptureSink needs its output pin later.
    m_grabber = grabber;

    auto control = grabber.As<ISampleGrabber>(__uuidof(ISampleGrabber));
    if (!control) return E_NOINTERFACE;
    MediaType wanted(MEDIATYPE_Audio, MEDIASUBTYPE_PCM);
    if (FAILED(hr = control->SetMediaType(wanted.Get()))) return hr;
    // The callback sees the samples as they pass, so the grabber need not buffer copies; one-shot
    // mode would end the run after the first sample.
    if (FAILED(hr = control->SetBufferSamples(FALSE))) return hr;
    if (FAILED(hr = control->SetOneShot(FALSE))) return hr;
    // Method 0 selects SampleCB, which gets the IMediaSample itself with its stamps and flags;
    // method 1 would pass just a time and a buffer.
    return control->SetCallback(capture, 0);
}

HRESULT PlaybackGraph::CompleteCaptureSink() {
    if (!m_grabber || !m_captureRenderer) return E_UNEXPECTED;
    // The temporary ComPtrs live until the whole expression ends, so both pins stay referenced
    // during the call.
    return ConnectDirect(FindPin(m_grabber.Get(), PINDIR_OUTPUT).Get(),
                         FindPin(m_captureRenderer.Get(), PINDIR_INPUT).Get());
}

HRESULT PlaybackGraph::ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
    if (!output || !input) return E_POINTER;
    winsupport::Watchdog watchdog("IFilterGraph::ConnectDirect", STATE_CHANGE_LIMIT);
    return m_builder->ConnectDirect(output, input, type);
}

HRESULT PlaybackGraph::RemoveClock() {
    auto filter = m_builder.As<IMediaFilter>(IID_IMediaFilter);
    return filter ? filter->SetSyncSource(nullptr) : E_NOINTERFACE;
}

HRESULT PlaybackGraph::WaitForState(OAFilterState wanted, const char* what) {
    winsupport::Watchdog watchdog(std::string("waiting for the graph to finish ") + what, STATE_CHANGE_LIMIT);
    for (;;) {
        OAFilterState state = -1;
        HRESULT hr = m_control->GetState(100, &state);
        // This is a success code, so it has to be caught before the FAILED test. The loop sets no
        // limit of its own on a change that never finishes; the watchdog does.
        if (hr == VFW_S_STATE_INTERMEDIATE) continue;
        if (FAILED(hr)) return hr;
        // Other success codes, such as VFW_S_CANT_CUE, are judged by the state alone.
        return state == wanted ? S_OK : E_FAIL;
    }
}

HRESULT PlaybackGraph::ChangeState(OAFilterState wanted, const char* what) {
    HRESULT hr;
    {
        // The inner scope ends this watchdog before WaitForState starts its own, so the call and
        // the wait each get the full limit.
        winsupport::Watchdog watchdog(std::string("IMediaControl::") + what, STATE_CHANGE_LIMIT);
        hr = wanted == State_Running  ? m_control->Run()
             : wanted == State_Paused ? m_control->Pause()
                                      : m_control->Stop();
    }
    // S_FALSE, the usual answer while a transition is still under way, passes here and is settled
    // by the wait.
    if (FAILED(hr)) return hr;
    return WaitForState(wanted, what);
}

HRESULT PlaybackGraph::Run() { return ChangeState(State_Running, "Run"); }
HRESULT PlaybackGraph::Pause() { return ChangeState(State_Paused, "Pause"); }
HRESULT PlaybackGraph::Stop() { return ChangeState(State_Stopped, "Stop"); }

void PlaybackGraph::DrainEvents(std::chrono::milliseconds limit) {
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    long timeout = static_cast<long>(limit.count());
    while (m_event->GetEvent(&code, &param1, &param2, timeout) == S_OK) {
        m_events.push_back({code, param1, param2});
        // This frees what the parameters own, so the stored copies are good as plain numbers only:
        // a string or pointer among them must not be followed later.
        m_event->FreeEventParams(code, param1, param2);
        // Only the first read may wait; otherwise a slow trickle of events could hold the loop far
        // beyond limit.
        timeout = 0;
    }
}

HRESULT PlaybackGraph::WaitForCompletion(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // GetEvent may answer E_ABORT before its timeout once the queue is empty: keep
        // asking until our own deadline.
        if (m_event->GetEvent(&code, &param1, &param2, 50) == S_OK) {
            m_events.push_back({code, param1, param2});
            m_event->FreeEventParams(code, param1, param2);
            if (code == EC_COMPLETE) return S_OK;
            // EC_ERRORABORT carries its HRESULT in param1. A value that is no failure code becomes
            // E_ABORT, so an abort is never returned as success.
            if (code == EC_ERRORABORT || code == EC_USERABORT)
                return FAILED(static_cast<HRESULT>(param1)) ? static_cast<HRESULT>(param1) : E_ABORT;
        }
        // Tested after the read, so even a limit of 0 asks the queue once.
        if (std::chrono::steady_clock::now() >= deadline) return VFW_E_TIMEOUT;
    }
}

}  // namespace graphtest
