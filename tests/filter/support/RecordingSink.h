// A test sink on our base classes: one input pin taking 16-bit PCM that records, in order,
// every sample, flush, new segment and end of stream it sees. It can keep its samples or
// block in Receive until a flush or stop, as a renderer may.
#pragma once

#include <dshow.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "dshowbase/CBaseFilter.h"
#include "dshowbase/CBaseInputPin.h"

struct SinkEvent {
    enum Kind { Sample, BeginFlush, EndFlush, NewSegment, EndOfStream };
    explicit SinkEvent(Kind what) : kind(what) {}
    Kind kind;
    std::vector<std::uint8_t> bytes;         // Sample
    REFERENCE_TIME start = 0, stop = 0;      // Sample stamps; NewSegment start and stop
    bool discontinuity = false;              // Sample
    double rate = 0;                         // NewSegment
};

class RecordingSink;

class RecordingSinkPin : public CBaseInputPin {
public:
    RecordingSinkPin(RecordingSink* filter, CCritSec* lock);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

private:
    RecordingSink* m_pSink;
};

class RecordingSink : public CBaseFilter {
public:
    enum class Mode { Release, KeepSamples, BlockInReceive };

    // A new sink holds no reference; wrap it at once (ComPtr) or AddRef it.
    RecordingSink();
    ~RecordingSink() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    RecordingSinkPin* Pin() { return &m_Pin; }

    void SetMode(Mode mode) { m_Mode = mode; }
    // Answer for Receive once a sample is recorded (S_OK unless set).
    void SetReceiveResult(HRESULT result) { m_ReceiveResult = result; }
    // A new segment is recorded only after this long, so whatever the upstream filter
    // sends meanwhile on other threads shows up before it.
    void SetNewSegmentDelay(DWORD milliseconds) { m_NewSegmentDelay = milliseconds; }

    std::vector<SinkEvent> Events();
    std::vector<SinkEvent> Samples();
    int Count(SinkEvent::Kind kind);
    // All sample bytes in order.
    std::vector<std::uint8_t> Pcm();
    // Waits until count events of kind have arrived; false at the deadline.
    bool WaitFor(SinkEvent::Kind kind, int count, DWORD milliseconds);
    void ClearEvents();

private:
    friend class RecordingSinkPin;
    void Record(SinkEvent event);
    void ReleaseKept();

    CCritSec m_Lock;
    RecordingSinkPin m_Pin;
    Mode m_Mode = Mode::Release;
    volatile HRESULT m_ReceiveResult = S_OK;
    DWORD m_NewSegmentDelay = 0;
    std::mutex m_EventsLock;
    std::vector<SinkEvent> m_Events;
    std::vector<IMediaSample*> m_Kept;
    HANDLE m_Changed;       // auto reset: an event was recorded
    HANDLE m_Unblock;       // manual reset: set by a flush or stop, cleared by EndFlush/Active
};
