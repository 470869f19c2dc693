/*
 * Feeds a connected input pin with samples drawn from an allocator that both sides agreed on.
 * While connecting, CheckConnect fetches the peer's transport interface and CompleteConnect uses
 * it to settle the allocator; BreakConnect gives both back. Active commits the allocator before
 * streaming and Inactive decommits it. Between those calls a streaming thread takes buffers with
 * GetDeliveryBuffer and passes them on with Deliver, neither of which takes the filter lock.
 */
#include "CBaseOutputPin.h"

#include "dshowbase/CBaseFilter.h"

CBaseOutputPin::CBaseOutputPin(const TCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                               LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, phr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (m_pAllocator) m_pAllocator->Release();
    if (m_pInputPin) m_pInputPin->Release();
}

STDMETHODIMP CBaseOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseOutputPin::Notify(IBaseFilter*, Quality q) {
    // A single atomic load, so a concurrent SetSink cannot turn the pointer null between the test
    // and the call. The sink sees this pin's filter as the sender.
    IQualityControl* sink = m_pQSink;
    return sink ? sink->Notify(static_cast<IBaseFilter*>(m_pFilter), q) : E_NOTIMPL;
}

STDMETHODIMP CBaseOutputPin::SetSink(IQualityControl* sink) {
    m_pQSink = sink;
    return S_OK;
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) return hr;
    // An interface left from an earlier attempt is released first, as the query below overwrites
    // the pointer without releasing it.
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    if (FAILED(hr)) {
        m_pInputPin = nullptr;
        return VFW_E_NO_TRANSPORT;
    }
    return S_OK;
}

// Runs after partial attempts as well as full connections, so either member may be null. Clearing
// them makes a repeated call do nothing.
HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    if (!m_pInputPin) return E_UNEXPECTED;
    // DecideAllocator overwrites m_pAllocator without releasing it, so BreakConnect must have
    // emptied it since the previous connection.
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator) {
    *ppAllocator = nullptr;
    ALLOCATOR_PROPERTIES requirements{};
    // A peer may decline to state requirements; whatever it wrote is then discarded for zeros. A
    // zero alignment becomes 1, meaning no constraint, so DecideBufferSize never receives 0.
    if (FAILED(pin->GetAllocatorRequirements(&requirements))) requirements = ALLOCATOR_PROPERTIES{};
    if (requirements.cbAlign == 0) requirements.cbAlign = 1;

    // GetAllocator runs while the arguments are evaluated, so *ppAllocator is filled before
    // TryAllocator looks at it. A refusal by NotifyAllocator also leads to the second attempt.
    if (SUCCEEDED(TryAllocator(pin->GetAllocator(ppAllocator), pin, ppAllocator, requirements))) return S_OK;
    // The peer has no allocator (or ours could not be sized with it): bring our own.
    return TryAllocator(InitAllocator(ppAllocator), pin, ppAllocator, requirements);
}

HRESULT CBaseOutputPin::TryAllocator(HRESULT obtained, IMemInputPin* pin, IMemAllocator** ppAllocator,
                                     const ALLOCATOR_PROPERTIES& requirements) {
    // Success without an allocator counts as a failure, which keeps the calls below from using
    // null.
    HRESULT hr = SUCCEEDED(obtained) && !*ppAllocator ? VFW_E_NO_ALLOCATOR : obtained;
    if (SUCCEEDED(hr)) {
        // DecideBufferSize may alter the request, so it gets a copy and the second attempt starts
        // from the peer's original figures. The peer is notified only once sizing has succeeded.
        ALLOCATOR_PROPERTIES request = requirements;
        hr = DecideBufferSize(*ppAllocator, &request);
        if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*ppAllocator, FALSE);
        if (SUCCEEDED(hr)) return S_OK;
    }
    if (*ppAllocator) {
        (*ppAllocator)->Release();
        *ppAllocator = nullptr;
    }
    return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAllocator) {
    *ppAllocator = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  reinterpret_cast<void**>(ppAllocator));
    if (FAILED(hr)) *ppAllocator = nullptr;
    return hr;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
    lockorder::CallingOut("IMemAllocator::GetBuffer");
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    // Can block until a buffer is free; decommitting the allocator wakes the waiting thread with
    // an error.
    return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    lockorder::CallingOut("IMemInputPin::Receive downstream");
    IMemInputPin* peer = m_pInputPin;
    if (!peer) return VFW_E_NOT_CONNECTED;
    return peer->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    lockorder::CallingOut("IPin::EndOfStream downstream");
    // Stream control goes through the peer's IPin, while samples go through its IMemInputPin.
    IPin* peer = m_Connected;
    if (!peer) return VFW_E_NOT_CONNECTED;
    return peer->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    lockorder::CallingOut("IPin::BeginFlush downstream");
    IPin* peer = m_Connected;
    if (!peer) return VFW_E_NOT_CONNECTED;
    return peer->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    lockorder::CallingOut("IPin::EndFlush downstream");
    IPin* peer = m_Connected;
    if (!peer) return VFW_E_NOT_CONNECTED;
    return peer->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    lockorder::CallingOut("IPin::NewSegment downstream");
    IPin* peer = m_Connected;
    if (!peer) return VFW_E_NOT_CONNECTED;
    return peer->NewSegment(start, stop, rate);
}

HRESULT CBaseOutputPin::Active() {
    // A connected pin without an allocator makes CBaseFilter::Pause fail and deactivate the pins
    // before it.
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    // After this GetBuffer fails and blocked callers return, which lets a streaming thread notice
    // the stop.
    return m_pAllocator->Decommit();
}

// These calls travel downstream, so one arriving at an output pin is a caller's error. EndOfStream
// has to be overridden for that, as the base version answers S_OK.
STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }
