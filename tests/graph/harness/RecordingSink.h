// A renderer of our own for the graph tests: it accepts PCM audio, records every
// sample, flush, new segment and end-of-stream in the order they arrive, can hold one
// sample in Receive until a flush or a stop frees it (so a test can seek a running
// stream before it ends), and passes the graph's seeking requests upstream.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dshowbase/CBaseFilter.h"
#include "dshowbase/CBaseInputPin.h"
#include "tests/graph/harness/CapturedSample.h"
#include "tests/graph/harness/ComPtr.h"

namespace graphtest {

struct SinkEvent {
    enum class Kind { Sample, BeginFlush, EndFlush, NewSegment, EndOfStream };
    Kind kind = Kind::Sample;
    CapturedSample sample;  // Sample only
    REFERENCE_TIME segmentStart = 0;  // NewSegment only
    REFERENCE_TIME segmentStop = 0;
    double rate = 0.0;
};

class RecordingSink;

class RecordingInputPin final : public CBaseInputPin {
public:
    RecordingInputPin(RecordingSink* sink, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT Inactive() override;

private:
    RecordingSink* m_pSink;  // not counted: the sink owns the pin
    bool m_completionPending = false;  // end-of-stream came before Run; under the filter lock
};

class RecordingSink final : public CBaseFilter, public IMediaSeeking, public IAMFilterMiscFlags {
public:
    static ComPtr<RecordingSink> Create();

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(this); }
    IPin* InputPin() { return &m_pin; }

    // Recording.
    std::vector<SinkEvent> Events() const;
    std::vector<CapturedSample> Samples() const;
    std::size_t CountOf(SinkEvent::Kind kind) const;
    // The events in one line each, for failure messages.
    std::string Describe() const;
    void ClearEvents();
    // True once done(events) holds; false at the deadline.
    bool WaitFor(const std::function<bool(const std::vector<SinkEvent>&)>& done,
                 std::chrono::milliseconds limit) const;
    bool WaitForEndOfStream(std::chrono::milliseconds limit) const;

    // The Receive of sample number index (counting accepted samples from 0) waits until
    // a flush, a stop or ReleaseHold; flushed or stopped, it refuses the sample.
    void HoldSample(std::size_t index);
    bool WaitUntilHolding(std::chrono::milliseconds limit) const;
    void ReleaseHold();
    // A hold that nothing freed before the deadline: the stream could not be flushed.
    bool HoldExpired() const;

    // IMediaSeeking, passed to the upstream pin.
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // IAMFilterMiscFlags: the graph counts this filter as a renderer.
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

private:
    friend class RecordingInputPin;
    RecordingSink();

    ComPtr<IMediaSeeking> Upstream();
    void Record(SinkEvent event);
    // Counts the sample; false when the sample is to be refused after a hold.
    bool PassHold();
    void WakeHold();

    CCritSec m_filterLock;
    RecordingInputPin m_pin;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<SinkEvent> m_events;
    std::size_t m_accepted = 0;
    std::optional<std::size_t> m_holdIndex;
    bool m_holding = false;
    bool m_holdReleased = false;
    bool m_holdExpired = false;
    std::uint64_t m_interruptions = 0;  // flushes and stops seen, which free a hold
};

}  // namespace graphtest
