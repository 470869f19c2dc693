/*
 * Turns the streaming calls on the input pin into events in one list on the sink, which test
 * threads read, count or wait on. m_mutex guards that list and the hold state, and m_changed wakes
 * whoever waits on either; the filter lock guards the pending completion. A sample first goes
 * through PassHold, which may block it, and becomes an event after that. A test that wants a hold
 * calls HoldSample before the sample arrives, then WaitUntilHolding, and then flushes, stops or
 * calls ReleaseHold.
 */
#include "tests/graph/harness/RecordingSink.h"

#include <evcode.h>

#include <new>

#include "tests/graph/harness/Limits.h"

namespace graphtest {

namespace {
// {6A1B9E52-3C1D-4F7E-9B0A-5E2D8C4F1A37}: our test renderer, never registered.
constexpr GUID CLSID_RecordingSink = {0x6a1b9e52, 0x3c1d, 0x4f7e, {0x9b, 0x0a, 0x5e, 0x2d, 0x8c, 0x4f, 0x1a, 0x37}};
}  // namespace

RecordingInputPin::RecordingInputPin(RecordingSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(TEXT("RecordingInputPin"), sink, lock, phr, L"In"), m_pSink(sink) {}

// Type, subtype and format block must all match; sample rate, depth and channel count are left
// open.
HRESULT RecordingInputPin::CheckMediaType(const CMediaType* pmt) {
    if (pmt->majortype != MEDIATYPE_Audio || pmt->subtype != MEDIASUBTYPE_PCM ||
        pmt->formattype != FORMAT_WaveFormatEx)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

STDMETHODIMP RecordingInputPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK goes back upstream unrecorded, S_FALSE included, which is a success code
    // but still means the sample was refused.
    if (hr != S_OK) return hr;
    // S_FALSE tells the upstream filter to stop sending. The refused sample leaves no event.
    if (!m_pSink->PassHold()) return S_FALSE;
    SinkEvent event;
    event.kind = SinkEvent::Kind::Sample;
    event.sample = CaptureSample(sample, true);
    m_pSink->Record(std::move(event));
    return S_OK;
}

STDMETHODIMP RecordingInputPin::EndOfStream() {
    m_pSink->Record({SinkEvent::Kind::EndOfStream, {}, 0, 0, 0.0});
    // Like any renderer, report completion only while running: the graph ignores it
    // before, and a stream may well end during the pause that precedes Run.
    CAutoLock lock(m_pLock);
    // The state test and the flag share one lock, so end-of-stream is either reported here or left
    // for Run to report, not both.
    if (m_pSink->State() == State_Running)
        m_pSink->NotifyEvent(EC_COMPLETE, S_OK, 0);
    else
        m_completionPending = true;
    return S_OK;
}

// Sends the completion that EndOfStream kept back, once. It takes no lock itself, so the caller
// must hold the filter lock that guards the flag.
HRESULT RecordingInputPin::Run(REFERENCE_TIME) {
    if (m_completionPending) m_pSink->NotifyEvent(EC_COMPLETE, S_OK, 0);
    m_completionPending = false;
    return S_OK;
}

STDMETHODIMP RecordingInputPin::BeginFlush() {
    // The base class goes first so that it already refuses new samples when WakeHold lets the held
    // one go.
    HRESULT hr = CBaseInputPin::BeginFlush();
    {
        CAutoLock lock(m_pLock);
        // The flush discards the end-of-stream too, so a later Run must not report it.
        m_completionPending = false;
    }
    m_pSink->Record({SinkEvent::Kind::BeginFlush, {}, 0, 0, 0.0});
    // Comes after Record, so the begin-flush event is listed before anything the freed streaming
    // thread does next.
    m_pSink->WakeHold();
    return hr;
}

STDMETHODIMP RecordingInputPin::EndFlush() {
    // Recorded before the base class lets samples in again, so the samples after the flush are
    // listed behind this event.
    m_pSink->Record({SinkEvent::Kind::EndFlush, {}, 0, 0, 0.0});
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP RecordingInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBaseInputPin::NewSegment(start, stop, rate);
    m_pSink->Record({SinkEvent::Kind::NewSegment, {}, start, stop, rate});
    return S_OK;
}

HRESULT RecordingInputPin::Inactive() {
    m_completionPending = false;
    // Without this, a thread held in PassHold would stay there until PLAYBACK_LIMIT, 30 seconds,
    // had passed.
    m_pSink->WakeHold();
    return CBaseInputPin::Inactive();
}

ComPtr<RecordingSink> RecordingSink::Create() {
    // A failed allocation gives the caller an empty pointer to check, not an exception.
    RecordingSink* sink = new (std::nothrow) RecordingSink();
    if (!sink) return {};
    return ComPtr<RecordingSink>::Share(sink);
}

// The base class is built before m_filterLock and is handed just its address. The lock is declared
// ahead of m_pin, so it exists when the pin is built; filter and pin share it.
RecordingSink::RecordingSink()
    : CBaseFilter(TEXT("RecordingSink"), nullptr, &m_filterLock, CLSID_RecordingSink),
      m_pin(this, &m_filterLock, nullptr) {}

STDMETHODIMP RecordingSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Returns a copy, so the caller can walk it while the streaming thread goes on recording.
std::vector<SinkEvent> RecordingSink::Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<CapturedSample> RecordingSink::Samples() const {
    std::lock_guard lock(m_mutex);
    std::vector<CapturedSample> samples;
    for (const SinkEvent& event : m_events)
        if (event.kind == SinkEvent::Kind::Sample) samples.push_back(event.sample);
    return samples;
}

std::size_t RecordingSink::CountOf(SinkEvent::Kind kind) const {
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const SinkEvent& event : m_events) count += event.kind == kind;
    return count;
}

// A sample from 0 to 500 of length 96 with a discontinuity gives "sample 0..500 length 96 disc"; a
// rate of 1.0 prints as 1.000000.
std::string RecordingSink::Describe() const {
    std::lock_guard lock(m_mutex);
    std::string text = "sink events:";
    for (const SinkEvent& event : m_events) {
        switch (event.kind) {
            case SinkEvent::Kind::Sample:
                text += "\n  sample " + std::to_string(event.sample.start) + ".." + std::to_string(event.sample.stop) +
                        " length " + std::to_string(event.sample.length) + (event.sample.discontinuity ? " disc" : "");
                break;
            case SinkEvent::Kind::BeginFlush: text += "\n  begin flush"; break;
            case SinkEvent::Kind::EndFlush: text += "\n  end flush"; break;
            case SinkEvent::Kind::NewSegment:
                text += "\n  new segment " + std::to_string(event.segmentStart) + ".." +
                        std::to_string(event.segmentStop) + " rate " + std::to_string(event.rate);
                break;
            case SinkEvent::Kind::EndOfStream: text += "\n  end of stream"; break;
        }
    }
    return text;
}

void RecordingSink::ClearEvents() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

// Tests the events already there first, then again after each wake-up. done runs with m_mutex
// held, so it must not call sink methods that lock it, such as Events or CountOf.
bool RecordingSink::WaitFor(const std::function<bool(const std::vector<SinkEvent>&)>& done,
                            std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return done(m_events); });
}

// An end-of-stream from an earlier run still in the list counts as well; call ClearEvents before
// waiting for the next one.
bool RecordingSink::WaitForEndOfStream(std::chrono::milliseconds limit) const {
    return WaitFor(
        [](const std::vector<SinkEvent>& events) {
            for (const SinkEvent& event : events)
                if (event.kind == SinkEvent::Kind::EndOfStream) return true;
            return false;
        },
        limit);
}

// The index counts from the samples accepted so far: with 3 accepted, index 2 sets m_holdIndex to
// 5, so two more samples pass and the one after them waits.
void RecordingSink::HoldSample(std::size_t index) {
    std::lock_guard lock(m_mutex);
    m_holdIndex = m_accepted + index;
    m_holdReleased = false;
}

bool RecordingSink::WaitUntilHolding(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_holding; });
}

// The flag stays set until the next HoldSample, so a release that comes before the sample lets it
// through without a wait.
void RecordingSink::ReleaseHold() {
    std::lock_guard lock(m_mutex);
    m_holdReleased = true;
    m_changed.notify_all();
}

bool RecordingSink::HoldExpired() const {
    std::lock_guard lock(m_mutex);
    return m_holdExpired;
}

bool RecordingSink::PassHold() {
    std::unique_lock lock(m_mutex);
    // An empty m_holdIndex equals no number, so without a hold this branch is taken for every
    // sample.
    if (m_holdIndex != m_accepted) {
        ++m_accepted;
        return true;
    }
    m_holding = true;
    m_changed.notify_all();
    // Counting from here means that only a flush or stop during this hold ends it: if the count is
    // 2 now, a flush makes it 3 and the wait is over.
    const std::uint64_t interruptions = m_interruptions;
    bool freed = m_changed.wait_for(lock, PLAYBACK_LIMIT,
                                    [&] { return m_holdReleased || m_interruptions != interruptions; });
    m_holding = false;
    // A hold serves once. A refused sample is not counted, so the next one has the same number and
    // would otherwise be held again.
    m_holdIndex.reset();
    if (!freed) m_holdExpired = true;
    // A release wins over a flush seen in the same wake-up; a flush alone, a stop or the deadline
    // refuses the sample.
    if (freed && m_holdReleased) {
        ++m_accepted;
        return true;
    }
    return false;
}

void RecordingSink::WakeHold() {
    std::lock_guard lock(m_mutex);
    ++m_interruptions;
    m_changed.notify_all();
}

void RecordingSink::Record(SinkEvent event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
    m_changed.notify_all();
}

// Empty while the pin is unconnected. The filter lock is released on return, before the seeking
// call goes upstream, since a seek may flush back into BeginFlush, which takes the same lock.
ComPtr<IMediaSeeking> RecordingSink::Upstream() {
    CAutoLock lock(&m_filterLock);
    IPin* peer = m_pin.GetConnected();
    if (!peer) return {};
    return ComPtr<IPin>::Share(peer).As<IMediaSeeking>(IID_IMediaSeeking);
}

// Returns from the method that uses it, with E_NOTIMPL when there is nothing upstream to ask. The
// local pointer keeps the upstream interface until the call is done.
#define PASS_UPSTREAM(call)                         \
    do {                                            \
        ComPtr<IMediaSeeking> upstream = Upstream(); \
        if (!upstream) return E_NOTIMPL;            \
        return upstream->call;                      \
    } while (0)

STDMETHODIMP RecordingSink::GetCapabilities(DWORD* capabilities) { PASS_UPSTREAM(GetCapabilities(capabilities)); }
STDMETHODIMP RecordingSink::CheckCapabilities(DWORD* capabilities) { PASS_UPSTREAM(CheckCapabilities(capabilities)); }
STDMETHODIMP RecordingSink::IsFormatSupported(const GUID* format) { PASS_UPSTREAM(IsFormatSupported(format)); }
STDMETHODIMP RecordingSink::QueryPreferredFormat(GUID* format) { PASS_UPSTREAM(QueryPreferredFormat(format)); }
STDMETHODIMP RecordingSink::GetTimeFormat(GUID* format) { PASS_UPSTREAM(GetTimeFormat(format)); }
STDMETHODIMP RecordingSink::IsUsingTimeFormat(const GUID* format) { PASS_UPSTREAM(IsUsingTimeFormat(format)); }
STDMETHODIMP RecordingSink::SetTimeFormat(const GUID* format) { PASS_UPSTREAM(SetTimeFormat(format)); }
STDMETHODIMP RecordingSink::GetDuration(LONGLONG* duration) { PASS_UPSTREAM(GetDuration(duration)); }
STDMETHODIMP RecordingSink::GetStopPosition(LONGLONG* stop) { PASS_UPSTREAM(GetStopPosition(stop)); }
STDMETHODIMP RecordingSink::GetCurrentPosition(LONGLONG* current) { PASS_UPSTREAM(GetCurrentPosition(current)); }
STDMETHODIMP RecordingSink::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                              const GUID* sourceFormat) {
    PASS_UPSTREAM(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
STDMETHODIMP RecordingSink::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    PASS_UPSTREAM(SetPositions(current, currentFlags, stop, stopFlags));
}
STDMETHODIMP RecordingSink::GetPositions(LONGLONG* current, LONGLONG* stop) { PASS_UPSTREAM(GetPositions(current, stop)); }
STDMETHODIMP RecordingSink::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    PASS_UPSTREAM(GetAvailable(earliest, latest));
}
STDMETHODIMP RecordingSink::SetRate(double rate) { PASS_UPSTREAM(SetRate(rate)); }
STDMETHODIMP RecordingSink::GetRate(double* rate) { PASS_UPSTREAM(GetRate(rate)); }
STDMETHODIMP RecordingSink::GetPreroll(LONGLONG* preroll) { PASS_UPSTREAM(GetPreroll(preroll)); }

#undef PASS_UPSTREAM

// The graph waits for EC_COMPLETE from its renderers, which is the event the input pin sends.
STDMETHODIMP_(ULONG) RecordingSink::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

}  // namespace graphtest
