#include "PullTransformFilter.h"

#include <new>

#include "filter/DecoderInputPin.h"
#include "filter/DecoderOutputPin.h"

PullTransformFilter::PullTransformFilter(const TCHAR* objectName, IUnknown* outer, REFCLSID clsid)
    : CTransformFilter(objectName, outer, clsid) {}

PullTransformFilter::~PullTransformFilter() = default;

CBasePin* PullTransformFilter::GetPin(int n) {
    HRESULT hr = S_OK;
    if (!m_pDecoderInput) {
        m_pDecoderInput = new (std::nothrow) DecoderInputPin(TEXT("InputPin"), this, &hr, L"NaloCodec In");
        m_pInput = m_pDecoderInput;
    }
    if (!m_pDecoderOutput) {
        m_pDecoderOutput = new (std::nothrow) DecoderOutputPin(TEXT("OutputPin"), this, &hr, L"NaloCodec Out");
        m_pOutput = m_pDecoderOutput;
    }
    // Without both pins the filter offers none (a later call tries again), rather than
    // letting the transform base make pins of its own kind.
    if (!m_pDecoderInput || !m_pDecoderOutput) return nullptr;
    return CTransformFilter::GetPin(n);
}

HRESULT PullTransformFilter::Reposition(const REFERENCE_TIME& start) {
    // State changes hold m_csFilter before the worker's lock; a seek takes them in the same
    // order, so the two can meet on different threads without a deadlock.
    CAutoLock lock(&m_csFilter);
    if (!m_pDecoderInput) return SetStartPosition(start);
    DWORD previous = m_pDecoderInput->PauseForSeek();
    HRESULT hr = SetStartPosition(start);
    // Downstream learns of the new segment before its first sample can arrive. While no
    // stream is under way the position only moves: the next stream's start announces it.
    if (previous == PullReader::REQUEST_RUN && m_pDecoderOutput) m_pDecoderOutput->DeliverSeekSegment();
    m_pDecoderInput->ResumeAfterSeek(previous);
    return hr;
}

void PullTransformFilter::BeginStream() {
    if (!m_pDecoderOutput) return;
    SetPlaybackRate(m_pDecoderOutput->CurrentRate());
    SetStartPosition(m_pDecoderOutput->CurrentStart());
    m_pDecoderOutput->DeliverSeekSegment();
}

HRESULT PullTransformFilter::OnStopChanged() { return S_OK; }

HRESULT PullTransformFilter::OnRateChanged() {
    CAutoLock lock(&m_csFilter);
    if (!m_pDecoderOutput) return S_OK;
    const double rate = m_pDecoderOutput->CurrentRate();
    if (!m_pDecoderInput) {
        SetPlaybackRate(rate);
        return S_OK;
    }
    DWORD previous = m_pDecoderInput->PauseForSeek();
    SetPlaybackRate(rate);
    if (previous == PullReader::REQUEST_RUN) {
        const REFERENCE_TIME position = CurrentPosition();
        m_pDecoderOutput->SetCurrentStart(position);
        SetStartPosition(position);
        m_pDecoderOutput->DeliverSeekSegment();
    }
    m_pDecoderInput->ResumeAfterSeek(previous);
    return S_OK;
}

HRESULT PullTransformFilter::DeliverSample(IMediaSample* sample) {
    if (!m_pOutput) return VFW_E_NOT_CONNECTED;
    return m_pOutput->Deliver(sample);
}
