/*
 * Assembles a three-filter DirectShow chain, runs it to the end of a file as often as asked and
 * adds up the time spent. Build stores each object in its member as soon as it exists, so the
 * destructor can clear up a chain that failed halfway. The last connection fixes the byte rate by
 * which PlayToEnd later turns received bytes into seconds of audio, so PlayToEnd needs a Build
 * that succeeded. Both report a failure as an HRESULT with a text in error.
 */
#include "bench/graph/BenchGraph.h"

#include <cstdio>
#include <cstring>

#include "bench/graph/BenchClock.h"
#include "dshowbase/CMediaType.h"
#include "filter/FilterGuids.h"

namespace graphbench {

namespace {

// {D51BD5A1-7548-11CF-A520-0080C77EF58A}, missing from mingw-w64's headers.
constexpr GUID CLSID_SystemWaveParser = {0xd51bd5a1, 0x7548, 0x11cf, {0xa5, 0x20, 0x00, 0x80, 0xc7, 0x7e, 0xf5, 0x8a}};

// Puts what failed into error and hands the failure back.
HRESULT Fail(std::string& error, const char* what, HRESULT hr) {
    char text[200];
    std::snprintf(text, sizeof text, "%s (error 0x%08lX)", what, static_cast<unsigned long>(hr));
    error = text;
    return hr;
}

// Clearing the pointer keeps a later call on it harmless, and a pointer that was never filled is
// skipped.
template <class T>
void ReleaseAndClear(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The pin comes back with a reference the caller has to release; null means that the enumeration
// failed or that no pin has the wanted direction.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins))) return nullptr;
    IPin* found = nullptr;
    IPin* pin = nullptr;
    // Next hands over a referenced pin with S_OK alone, so any other result ends the search. A
    // match keeps its reference for the caller, while the others are released at once.
    while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) found = pin;
        else pin->Release();
    }
    pins->Release();
    return found;
}

}  // namespace

// Stopping comes first because the graph's threads may still be streaming through the filters.
// Members that Build never reached are null and are passed over.
BenchGraph::~BenchGraph() {
    if (m_pControl) m_pControl->Stop();
    ReleaseAndClear(m_pRenderer);
    ReleaseAndClear(m_pMiddle);
    ReleaseAndClear(m_pSource);
    ReleaseAndClear(m_pControl);
    ReleaseAndClear(m_pGraph);
}

// Takes over one reference to each pin and releases it whether or not the connection succeeds, so
// callers can pass FirstPin's result straight in but must AddRef a pin they only borrow. A missing
// pin is reported as E_POINTER under the same text.
HRESULT BenchGraph::Connect(IPin* output, IPin* input, const char* what, std::string& error) {
    HRESULT hr = output && input ? m_pGraph->ConnectDirect(output, input, nullptr) : E_POINTER;
    if (output) output->Release();
    if (input) input->Release();
    return FAILED(hr) ? Fail(error, what, hr) : hr;
}

HRESULT BenchGraph::Build(Path path, const std::wstring& file, std::string& error) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_pGraph));
    if (FAILED(hr)) return Fail(error, "cannot create a filter graph", hr);
    if (FAILED(hr = m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl))))
        return Fail(error, "the graph has no IMediaControl", hr);
    IMediaFilter* clock = nullptr;
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&clock)))) {
        // Without a reference clock nothing is held back until its presentation time, so the run
        // measures processing speed instead of lasting as long as the audio.
        clock->SetSyncSource(nullptr);
        clock->Release();
    }

    // The file source decides the stream's type from the file's leading bytes, by the
    // entries registered for them.
    if (FAILED(hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&m_pSource))) ||
        FAILED(hr = m_pGraph->AddFilter(m_pSource, L"File source")))
        return Fail(error, "cannot add the system's file source", hr);
    // The file has to be loaded before any pin is connected, since the type the source offers
    // depends on it. A failure of either the query or the load reaches the check below through hr.
    IFileSourceFilter* loader = nullptr;
    if (SUCCEEDED(hr = m_pSource->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&loader)))) {
        hr = loader->Load(file.c_str(), nullptr);
        loader->Release();
    }
    if (FAILED(hr)) return Fail(error, "the file source cannot open the file", hr);

    const bool ours = path == Path::OurDecoder;
    hr = CoCreateInstance(ours ? CLSID_NaloAudioCodec : CLSID_SystemWaveParser, nullptr, CLSCTX_INPROC_SERVER,
                          IID_IBaseFilter, reinterpret_cast<void**>(&m_pMiddle));
    if (FAILED(hr))
        return Fail(error,
                    ours ? "cannot create the decoder (is nalocodec.ax registered?)"
                         : "cannot create the system's WAVE parser (is winegstreamer enabled?)",
                    hr);
    if (FAILED(hr = m_pGraph->AddFilter(m_pMiddle, ours ? L"Decoder" : L"WAVE parser")))
        return Fail(error, "cannot add the decoding filter", hr);
    m_pRenderer = NullRenderer::Create();
    if (!m_pRenderer) return Fail(error, "out of memory", E_OUTOFMEMORY);
    if (FAILED(hr = m_pGraph->AddFilter(m_pRenderer, L"Null renderer")))
        return Fail(error, "cannot add the null renderer", hr);

    if (FAILED(hr = Connect(FirstPin(m_pSource, PINDIR_OUTPUT), FirstPin(m_pMiddle, PINDIR_INPUT),
                            "cannot connect the file source to the decoding filter", error)))
        return hr;
    // The parser makes its output pin once its input is connected.
    m_pRenderer->InputPin()->AddRef();
    if (FAILED(hr = Connect(FirstPin(m_pMiddle, PINDIR_OUTPUT), m_pRenderer->InputPin(),
                            "cannot connect the decoding filter to the null renderer", error)))
        return hr;

    AM_MEDIA_TYPE type{};
    if (SUCCEEDED(m_pRenderer->InputPin()->ConnectionMediaType(&type))) {
        // The average byte rate lies within the shorter WAVEFORMAT, so a format block without the
        // later WAVEFORMATEX fields is enough to read it.
        if (type.pbFormat && type.cbFormat >= sizeof(WAVEFORMAT))
            m_bytesPerSecond = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)->nAvgBytesPerSec;
        FreeMediaType(type);
    }
    if (m_bytesPerSecond == 0) return Fail(error, "the null renderer got no PCM format", E_UNEXPECTED);
    return S_OK;
}

HRESULT BenchGraph::PlayToEnd(DWORD limitMilliseconds, PlayFigures& figures, std::string& error) {
    HRESULT hr;
    // After an earlier run the stream stands at its end. The seek goes through the output pin
    // feeding the renderer, and the stop position is left alone.
    if (m_played) {
        IPin* upstream = nullptr;
        IMediaSeeking* seeking = nullptr;
        LONGLONG start = 0;
        hr = m_pRenderer->InputPin()->ConnectedTo(&upstream);
        if (SUCCEEDED(hr)) hr = upstream->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
        if (SUCCEEDED(hr))
            hr = seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        ReleaseAndClear(seeking);
        ReleaseAndClear(upstream);
        if (FAILED(hr)) return Fail(error, "cannot seek back to the start", hr);
    }
    m_played = true;
    // Has to come before Run, after which samples may arrive at any moment.
    m_pRenderer->Reset();

    const double cpuBefore = ProcessCpuSeconds();
    const double wallBefore = WallSeconds();
    if (FAILED(hr = m_pControl->Run())) return Fail(error, "the graph does not run", hr);
    const bool ended = m_pRenderer->WaitForEnd(limitMilliseconds);
    const double wallAfter = WallSeconds();
    const double cpuAfter = ProcessCpuSeconds();
    // The graph is stopped before the wait's result is looked at, so a run that timed out does not
    // stay running. Both clocks have been read by then, which keeps the stop out of the figures.
    hr = m_pControl->Stop();
    if (!ended) return Fail(error, "the stream did not end in time", VFW_E_TIMEOUT);
    if (FAILED(hr)) return Fail(error, "the graph does not stop", hr);

    // Reached only by a complete run, so a failed one adds nothing. At 176400 bytes per second,
    // 1764000 received bytes count as 10 s of audio.
    figures.wallSeconds += wallAfter - wallBefore;
    figures.cpuSeconds += cpuAfter - cpuBefore;
    figures.audioSeconds += static_cast<double>(m_pRenderer->Bytes()) / m_bytesPerSecond;
    figures.buffers += m_pRenderer->Buffers();
    return S_OK;
}

HRESULT BenchGraph::StageTotals(stagecounters::StageTotals& totals) const {
    if (!m_pMiddle) return E_UNEXPECTED;
    INaloStageCounters* counters = nullptr;
    HRESULT hr = m_pMiddle->QueryInterface(IID_INaloStageCounters, reinterpret_cast<void**>(&counters));
    if (FAILED(hr)) return hr;
    hr = counters->GetStageTotals(&totals, sizeof totals);
    counters->Release();
    return hr;
}

}  // namespace graphbench
