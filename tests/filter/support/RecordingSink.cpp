/*
 * Turns what arrives at the input pin into a list of SinkEvents that a test can wait for and
 * compare. The pin's stream calls append through Record under m_EventsLock, which also signals
 * m_Changed; the query methods take copies or counts under the same lock. The mode decides what
 * Receive does after recording. A blocked Receive and kept samples are both let go by BeginFlush
 * or Inactive, and EndFlush or Active arms the block again.
 */
#include "RecordingSink.h"

RecordingSinkPin::RecordingSinkPin(RecordingSink* filter, CCritSec* lock)
    : CBaseInputPin(TEXT("RecordingSinkPin"), filter, lock, nullptr, L"Input"), m_pSink(filter) {}

HRESULT RecordingSinkPin::CheckMediaType(const CMediaType* pmt) {
    return pmt->majortype == MEDIATYPE_Audio && pmt->subtype == MEDIASUBTYPE_PCM ? S_OK : S_FALSE;
}

STDMETHODIMP RecordingSinkPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    SinkEvent event{SinkEvent::Sample};
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long length = sample->GetActualDataLength();
    if (data && length > 0) event.bytes.assign(data, data + length);
    sample->GetTime(&event.start, &event.stop);
    // IsDiscontinuity answers S_FALSE for no, which SUCCEEDED would take for yes.
    event.discontinuity = sample->IsDiscontinuity() == S_OK;
    // Recorded before the mode is applied, so a test can wait for this sample while Receive is
    // still blocked.
    m_pSink->Record(std::move(event));

    switch (m_pSink->m_Mode) {
    case RecordingSink::Mode::Release:
        break;
    case RecordingSink::Mode::KeepSamples: {
        std::lock_guard<std::mutex> lock(m_pSink->m_EventsLock);
        // The extra reference keeps the buffer from going back to its allocator until ReleaseKept
        // drops it.
        sample->AddRef();
        m_pSink->m_Kept.push_back(sample);
        break;
    }
    case RecordingSink::Mode::BlockInReceive:
        WaitForSingleObject(m_pSink->m_Unblock, INFINITE);
        return S_FALSE;
    }
    return m_pSink->m_ReceiveResult;
}

STDMETHODIMP RecordingSinkPin::EndOfStream() {
    m_pSink->Record(SinkEvent{SinkEvent::EndOfStream});
    return S_OK;
}

STDMETHODIMP RecordingSinkPin::BeginFlush() {
    CBaseInputPin::BeginFlush();
    SetEvent(m_pSink->m_Unblock);
    m_pSink->ReleaseKept();
    m_pSink->Record(SinkEvent{SinkEvent::BeginFlush});
    return S_OK;
}

STDMETHODIMP RecordingSinkPin::EndFlush() {
    m_pSink->Record(SinkEvent{SinkEvent::EndFlush});
    // m_Unblock is manual reset: left set, it would let the next sample through BlockInReceive
    // without blocking.
    ResetEvent(m_pSink->m_Unblock);
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP RecordingSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBaseInputPin::NewSegment(start, stop, rate);
    if (m_pSink->m_NewSegmentDelay) Sleep(m_pSink->m_NewSegmentDelay);
    SinkEvent event{SinkEvent::NewSegment};
    event.start = start;
    event.stop = stop;
    event.rate = rate;
    m_pSink->Record(std::move(event));
    return S_OK;
}

HRESULT RecordingSinkPin::Active() {
    // Inactive leaves m_Unblock set, so it is cleared here before the next run.
    ResetEvent(m_pSink->m_Unblock);
    return CBaseInputPin::Active();
}

HRESULT RecordingSinkPin::Inactive() {
    SetEvent(m_pSink->m_Unblock);
    m_pSink->ReleaseKept();
    return CBaseInputPin::Inactive();
}

RecordingSink::RecordingSink()
    : CBaseFilter(TEXT("RecordingSink"), nullptr, &m_Lock, GUID_NULL),
      m_Pin(this, &m_Lock),
      m_Changed(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_Unblock(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

RecordingSink::~RecordingSink() {
    ReleaseKept();
    CloseHandle(m_Changed);
    CloseHandle(m_Unblock);
}

CBasePin* RecordingSink::GetPin(int n) { return n == 0 ? &m_Pin : nullptr; }

void RecordingSink::Record(SinkEvent event) {
    {
        std::lock_guard<std::mutex> lock(m_EventsLock);
        m_Events.push_back(std::move(event));
    }
    SetEvent(m_Changed);
}

void RecordingSink::ReleaseKept() {
    std::vector<IMediaSample*> kept;
    {
        std::lock_guard<std::mutex> lock(m_EventsLock);
        kept.swap(m_Kept);
    }
    // Released outside the lock: dropping a last reference runs the sample's and allocator's code,
    // which should not be called with m_EventsLock held.
    for (IMediaSample* sample : kept) sample->Release();
}

std::vector<SinkEvent> RecordingSink::Events() {
    std::lock_guard<std::mutex> lock(m_EventsLock);
    return m_Events;
}

std::vector<SinkEvent> RecordingSink::Samples() {
    std::vector<SinkEvent> samples;
    for (auto& event : Events()) {
        if (event.kind == SinkEvent::Sample) samples.push_back(event);
    }
    return samples;
}

int RecordingSink::Count(SinkEvent::Kind kind) {
    std::lock_guard<std::mutex> lock(m_EventsLock);
    int count = 0;
    for (const auto& event : m_Events) count += event.kind == kind;
    return count;
}

std::vector<std::uint8_t> RecordingSink::Pcm() {
    std::vector<std::uint8_t> pcm;
    for (const auto& event : Samples()) pcm.insert(pcm.end(), event.bytes.begin(), event.bytes.end());
    return pcm;
}

bool RecordingSink::WaitFor(SinkEvent::Kind kind, int count, DWORD milliseconds) {
    DWORD started = GetTickCount();
    while (Count(kind) < count) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32.
        DWORD elapsed = GetTickCount() - started;
        if (elapsed >= milliseconds) return false;
        // Waits at most 50 ms a turn, then counts again: with a limit of 120 and 90 elapsed, it
        // waits 30. Several events may leave a single signal on the auto-reset m_Changed, so the
        // count decides and the signal only shortens the wait.
        WaitForSingleObject(m_Changed, milliseconds - elapsed < 50 ? milliseconds - elapsed : 50);
    }
    return true;
}

void RecordingSink::ClearEvents() {
    std::lock_guard<std::mutex> lock(m_EventsLock);
    m_Events.clear();
}
