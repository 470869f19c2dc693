/*
 * Holds the start, stop, rate and duration that seeking works on, and tells the filter when one of
 * the first three changes. These values are shared between threads, so each access here takes
 * m_SeekingLock. The lock is released before calling into the filter or downstream.
 */
#include "DecoderOutputPin.h"

#include "engine/PlaybackEngine.h"
#include "filter/DecoderInputPin.h"
#include "filter/PullTransformFilter.h"

namespace {
// The pin's own IUnknown: its references are the filter's, and a QueryInterface on the
// seeking interface then answers as the pin does (IPin, IMediaSeeking itself).
IUnknown* PinUnknown(CBasePin* pin) { return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(pin)); }
}  // namespace

DecoderOutputPin::DecoderOutputPin(const TCHAR* objectName, PullTransformFilter* filter, HRESULT* phr, LPCWSTR pinName)
    : CTransformOutputPin(objectName, filter, phr, pinName),
      CSourceSeeking(TEXT("SourceOutputPin"), PinUnknown(this), phr, &filter->m_csFilter),
      m_pPullFilter(filter) {}

DecoderOutputPin::~DecoderOutputPin() = default;

STDMETHODIMP DecoderOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        return CSourceSeeking::NonDelegatingQueryInterface(riid, ppv);
    }
    return CTransformOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// SetPositions holds the filter's lock around this, as every state change does, before
// the repositioning takes the worker's lock.
HRESULT DecoderOutputPin::ChangeStart() {
    REFERENCE_TIME start;
    {
        CAutoLock lock(&m_SeekingLock);
        // Copied out so that m_SeekingLock is free during Reposition: a worker blocked on it in
        // one of the getters below could otherwise hold the lock that Reposition waits for.
        start = m_rtStart;
    }
    return m_pPullFilter->Reposition(start);
}

void DecoderOutputPin::DeliverSeekSegment() {
    REFERENCE_TIME start, stop;
    double rate;
    {
        CAutoLock lock(&m_SeekingLock);
        // One lock for the three values, so that a seek on another thread cannot mix old and new
        // ones in a segment.
        start = m_rtStart;
        stop = m_rtStop;
        rate = m_dRateSeeking;
    }
    DeliverNewSegment(start, stop, rate);
}

bool DecoderOutputPin::OnStreamingThread() {
    DecoderInputPin* input = m_pPullFilter->DecoderInput();
    return input && input->IsWorkerThread();
}

HRESULT DecoderOutputPin::ChangeStop() {
    {
        CAutoLock lock(&m_SeekingLock);
        // Marks m_rtStop as a requested stop, no longer just the duration stored by default.
        m_bStopSet = true;
    }
    return m_pPullFilter->OnStopChanged();
}

HRESULT DecoderOutputPin::ChangeRate() { return m_pPullFilter->OnRateChanged(); }

void DecoderOutputPin::SetStreamDuration(REFERENCE_TIME duration) {
    CAutoLock lock(&m_SeekingLock);
    m_rtDuration = duration;
    m_rtStart = 0;
    m_rtStop = duration;
    // A stop requested for the previous stream must not cut the new one short.
    m_bStopSet = false;
}

REFERENCE_TIME DecoderOutputPin::PlaybackStop() {
    CAutoLock lock(&m_SeekingLock);
    // Without a requested stop, m_rtStop is only the duration. For an endless loop that is one
    // pass, and returning it would end playback there.
    return m_bStopSet ? m_rtStop : engine::PlaybackEngine::NO_STOP;
}

REFERENCE_TIME DecoderOutputPin::CurrentStart() {
    CAutoLock lock(&m_SeekingLock);
    return m_rtStart;
}

double DecoderOutputPin::CurrentRate() {
    CAutoLock lock(&m_SeekingLock);
    return m_dRateSeeking;
}

void DecoderOutputPin::SetCurrentStart(REFERENCE_TIME start) {
    CAutoLock lock(&m_SeekingLock);
    // Only stores the value; unlike ChangeStart, it does not reposition the filter.
    m_rtStart = start;
}

REFERENCE_TIME DecoderOutputPin::GetStreamDuration() {
    CAutoLock lock(&m_SeekingLock);
    return m_rtDuration;
}
