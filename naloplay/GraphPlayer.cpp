/*
 * Plays a file through a DirectShow graph into a WAV file and reports what the decoder said about
 * it. PlayToWav lets the system pick the file source, checks that its output pin offers the
 * module's stream subtype, adds its own writer and has the graph find the decoder between the two.
 * It then looks the decoder up by class ID, reads its name, duration and format, and runs the
 * graph until completion, an abort or the deadline. The graph is stopped before the writer is
 * finished. COM must already be initialised on the calling thread.
 */
#include "naloplay/GraphPlayer.h"

#include <dshow.h>
#include <evcode.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "dshowbase/CMediaType.h"
#include "filter/FilterGuids.h"
#include "winsupport/Watchdog.h"
#include "naloplay/WaveWriterFilter.h"

namespace naloplay {

namespace {

// Milliseconds for each step run under a Watchdog: opening, connecting, starting and stopping. The
// playing itself has the caller's limit instead.
constexpr DWORD STEP_LIMIT = 30000;

// Releases on the way out, whatever path the function takes.
template <class T>
struct Held {
    // Owned and counted. A copied Held would release the same pointer twice, so pass the raw
    // pointer on instead.
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
    // For out-parameters. A pointer already held is not released first, so use it once on each
    // Held.
    T** Out() { return &p; }
    T* operator->() const { return p; }
};

std::string Describe(const char* what, HRESULT hr) {
    char text[256];
    std::snprintf(text, sizeof text, "%s (error 0x%08lX)", what, static_cast<unsigned long>(hr));
    return text;
}

HRESULT FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted, IPin** pin) {
    *pin = nullptr;
    Held<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Out());
    if (FAILED(hr)) return hr;
    IPin* candidate = nullptr;
    // Compared with S_OK because the end of the list is S_FALSE, a success code that would keep a
    // SUCCEEDED test looping. A matching pin keeps its reference, which passes to the caller; the
    // others are released.
    while (pins->Next(1, &candidate, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(candidate->QueryDirection(&direction)) && direction == wanted) {
            *pin = candidate;
            return S_OK;
        }
        candidate->Release();
    }
    return VFW_E_NOT_FOUND;
}

// Whether the source offers the file as our stream, which it does only when the check
// bytes that the module registered matched.
bool OffersOurStream(IPin* pin) {
    Held<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Out()))) return false;
    AM_MEDIA_TYPE* type = nullptr;
    bool ours = false;
    // Testing ours first stops the loop before another type is fetched, so every type fetched is
    // also deleted, the matching one included.
    while (!ours && types->Next(1, &type, nullptr) == S_OK) {
        ours = type->majortype == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_NaloSoundStream;
        DeleteMediaType(type);
    }
    return ours;
}

HRESULT FindDecoder(IGraphBuilder* graph, IBaseFilter** decoder) {
    *decoder = nullptr;
    Held<IEnumFilters> filters;
    HRESULT hr = graph->EnumFilters(filters.Out());
    if (FAILED(hr)) return hr;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        // Reset for each filter and matched by class ID, not by name, since the graph may have
        // renamed the filter. The reference of the match goes to the caller.
        CLSID clsid = GUID_NULL;
        if (SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_NaloAudioCodec) {
            *decoder = filter;
            return S_OK;
        }
        filter->Release();
    }
    return VFW_E_NOT_FOUND;
}

// EC_COMPLETE, or the failure of an abort, or VFW_E_TIMEOUT at the deadline.
HRESULT WaitForCompletion(IMediaEvent* events, DWORD limitMilliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
    for (;;) {
        long code = 0;
        LONG_PTR first = 0, second = 0;
        // GetEvent may answer E_ABORT before its timeout once its queue is empty.
        if (events->GetEvent(&code, &first, &second, 50) == S_OK) {
            events->FreeEventParams(code, first, second);
            if (code == EC_COMPLETE) return S_OK;
            // For an error abort, first holds the failing HRESULT, a plain number that is still
            // good after FreeEventParams. A first that is no failure code becomes E_ABORT, so that
            // an abort does not read as success.
            if (code == EC_ERRORABORT || code == EC_USERABORT)
                return FAILED(static_cast<HRESULT>(first)) ? static_cast<HRESULT>(first) : E_ABORT;
        }
        // Checked after the event, so even a limit of 0 looks at the queue once.
        if (std::chrono::steady_clock::now() >= deadline) return VFW_E_TIMEOUT;
    }
}

}  // namespace

HRESULT PlayToWav(const std::wstring& input, const std::wstring& output, DWORD limitMilliseconds, PlayReport& report,
                  std::string& error) {
    // The Held objects below are destroyed in reverse order, so on every return the pins and
    // filters are let go before the graph.
    Held<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(graph.Out()));
    if (FAILED(hr)) {
        error = Describe("cannot create a filter graph", hr);
        return hr;
    }

    Held<IBaseFilter> source;
    Held<IPin> sourceOut;
    {
        // The block ends the Watchdog's life with the step it times, before the result is looked
        // at.
        winsupport::Watchdog deadline("opening the file", std::chrono::milliseconds(STEP_LIMIT));
        hr = graph->AddSourceFilter(input.c_str(), L"Source", source.Out());
        if (SUCCEEDED(hr)) hr = FirstPin(source.p, PINDIR_OUTPUT, sourceOut.Out());
    }
    if (FAILED(hr)) {
        error = Describe("the system cannot open the file", hr);
        return hr;
    }
    if (!OffersOurStream(sourceOut.p)) {
        error = "the system did not recognise the file as a SeWave or BGMStream file (is nalocodec.ax registered?)";
        return VFW_E_UNSUPPORTED_STREAM;
    }

    Held<WaveWriterFilter> writer;
    writer.p = WaveWriterFilter::Create(output);
    if (!writer.p) {
        error = "out of memory";
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr = graph->AddFilter(writer.p, L"WAV writer"))) {
        error = Describe("cannot add the WAV writer to the graph", hr);
        return hr;
    }
    {
        winsupport::Watchdog deadline("connecting the graph", std::chrono::milliseconds(STEP_LIMIT));
        // Connect may insert registered filters between the two pins, which is how the decoder
        // gets in. Another decoder could be chosen too, hence the FindDecoder check below.
        hr = graph->Connect(sourceOut.p, writer->InputPin());
    }
    if (FAILED(hr)) {
        error = Describe("the graph found no decoder for the file (is nalocodec.ax registered?)", hr);
        return hr;
    }

    Held<IBaseFilter> decoder;
    if (FAILED(hr = FindDecoder(graph.p, decoder.Out()))) {
        error = "the graph connected the file without going through Nalo Audio Decoder";
        return hr;
    }
    FILTER_INFO info{};
    if (SUCCEEDED(decoder->QueryFilterInfo(&info))) {
        report.decoderName = info.achName;
        // QueryFilterInfo counts the graph pointer it returns, and the caller has to release it.
        if (info.pGraph) info.pGraph->Release();
    }
    Held<IPin> decoderOut;
    Held<IMediaSeeking> seeking;
    if (FAILED(hr = FirstPin(decoder.p, PINDIR_OUTPUT, decoderOut.Out())) ||
        FAILED(hr = decoderOut->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Out()))) ||
        FAILED(hr = seeking->GetDuration(&report.duration))) {
        error = Describe("the decoder reports no duration", hr);
        return hr;
    }
    AM_MEDIA_TYPE connected{};
    if (SUCCEEDED(decoderOut->ConnectionMediaType(&connected))) {
        // The format block may be shorter or longer than report.format. A longer one is cut to the
        // field's size, and a shorter one, down to sizeof(WAVEFORMAT), fills only the front.
        // Without a usable block the field keeps what the caller put there.
        if (connected.pbFormat && connected.cbFormat >= sizeof(WAVEFORMAT))
            std::memcpy(&report.format, connected.pbFormat,
                        connected.cbFormat < sizeof report.format ? connected.cbFormat : sizeof report.format);
        FreeMediaType(connected);
    }

    Held<IMediaFilter> clock;
    Held<IMediaControl> control;
    Held<IMediaEvent> events;
    if (FAILED(hr = graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(clock.Out()))) ||
        FAILED(hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.Out()))) ||
        FAILED(hr = graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.Out())))) {
        error = Describe("the graph lacks a control interface", hr);
        return hr;
    }
    // No clock: the graph runs as fast as the filters can.
    clock->SetSyncSource(nullptr);

    const auto began = std::chrono::steady_clock::now();
    {
        winsupport::Watchdog deadline("starting playback", std::chrono::milliseconds(STEP_LIMIT));
        hr = control->Run();
    }
    if (SUCCEEDED(hr)) hr = WaitForCompletion(events.p, limitMilliseconds);
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Kept apart because Stop overwrites hr. The graph is stopped even after a failed run or a
    // timeout, and the playback failure is reported ahead of one from Stop.
    HRESULT played = hr;
    {
        winsupport::Watchdog deadline("stopping playback", std::chrono::milliseconds(STEP_LIMIT));
        hr = control->Stop();
    }
    if (FAILED(played)) {
        error =
            played == VFW_E_TIMEOUT ? "playback did not reach the end in time" : Describe("playback failed", played);
        return played;
    }
    if (FAILED(hr)) {
        error = Describe("cannot stop the graph", hr);
        return hr;
    }
    // With the graph stopped no more samples reach the writer, so the counts are final.
    report.buffers = writer->Buffers();
    report.dataBytes = writer->DataBytes();
    DWORD writeError = 0;
    if (!writer->Finish(writeError)) {
        error = Describe("cannot write the WAV file", HRESULT_FROM_WIN32(writeError));
        return HRESULT_FROM_WIN32(writeError);
    }
    return S_OK;
}

}  // namespace naloplay
