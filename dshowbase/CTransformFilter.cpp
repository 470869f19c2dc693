/*
 * Passes samples from one input pin to one output pin: Receive gets an output buffer, copies the
 * sample's properties, has Transform fill it and delivers it. End of stream, flushes and new
 * segments are forwarded through the output pin. Stop and Pause run the streaming hooks only when
 * both pins are connected, and m_bEOSDelivered, cleared by Stop, keeps Pause from repeating an end
 * of stream.
 */
#include "CTransformFilter.h"

#include <new>

#include "dshowbase/CTransformInputPin.h"
#include "dshowbase/CTransformOutputPin.h"

CTransformFilter::CTransformFilter(const TCHAR* objectName, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(objectName, outer, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
    delete m_pInput;
    delete m_pOutput;
}

// Both pins are created on first use, together or not at all, so a non-null m_pInput means
// m_pOutput exists too; Stop and Pause rely on that. After a failure both are null and the next
// call tries again.
CBasePin* CTransformFilter::GetPin(int n) {
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new (std::nothrow) CTransformInputPin(TEXT("Transform input pin"), this, &hr, L"XForm In");
        m_pOutput = new (std::nothrow) CTransformOutputPin(TEXT("Transform output pin"), this, &hr, L"XForm Out");
        if (!m_pInput || !m_pOutput || FAILED(hr)) {
            delete m_pInput;
            delete m_pOutput;
            m_pInput = nullptr;
            m_pOutput = nullptr;
        }
    }
    if (n == 0) return m_pInput;
    if (n == 1) return m_pOutput;
    return nullptr;
}

STDMETHODIMP CTransformFilter::Stop() {
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped) return S_OK;
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
        return S_OK;
    }
    // The input side first: a streaming thread may be waiting for m_csReceive.
    m_pInput->Inactive();
    CAutoLock receiveLock(&m_csReceive);
    m_pOutput->Inactive();
    HRESULT hr = StopStreaming();
    // If StopStreaming fails, the state is unchanged, so another Stop goes through the whole
    // sequence again.
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
    }
    return hr;
}

STDMETHODIMP CTransformFilter::Pause() {
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Paused) return S_OK;
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        // Nothing will ever come: tell downstream at once, so it does not wait for data.
        if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = true;
        }
        m_State = State_Paused;
        return S_OK;
    }
    bool wasStopped = m_State == State_Stopped;
    // Pausing from the running state must not start streaming a second time.
    if (wasStopped) {
        HRESULT hr = StartStreaming();
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = CBaseFilter::Pause();
    // Undoes StartStreaming, but only when this call made it.
    if (FAILED(hr) && wasStopped) StopStreaming();
    return hr;
}

// Without an override each sample fails: Receive returns this error and delivers nothing.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (SUCCEEDED(sample->GetTime(&start, &stop))) out->SetTime(&start, &stop);
    // These queries answer no with S_FALSE, which is a success code, hence the comparison with
    // S_OK. The flags are set before Transform, so it can still change them.
    out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
    out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    out->SetPreroll(sample->IsPreroll() == S_OK);
    hr = Transform(sample, out);
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(out);
    } else if (hr == S_FALSE) {
        hr = S_OK;  // the transform chose to drop this sample
    }
    // Gives back the reference from GetDeliveryBuffer whether the sample was delivered, dropped or
    // failed.
    out->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream() {
    HRESULT hr = S_OK;
    if (m_pOutput && m_pOutput->IsConnected()) hr = m_pOutput->DeliverEndOfStream();
    // Set even when delivery failed or the output is unconnected.
    m_bEOSDelivered = true;
    return hr;
}

HRESULT CTransformFilter::BeginFlush() { return m_pOutput ? m_pOutput->DeliverBeginFlush() : VFW_E_NOT_CONNECTED; }

HRESULT CTransformFilter::EndFlush() { return m_pOutput ? m_pOutput->DeliverEndFlush() : VFW_E_NOT_CONNECTED; }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    // An unconnected output is no error here, whereas the flush calls test only that the pin
    // exists.
    if (m_pOutput && m_pOutput->IsConnected()) return m_pOutput->DeliverNewSegment(start, stop, rate);
    return S_OK;
}
