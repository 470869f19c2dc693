#include "CTransformOutputPin.h"

#include "dshowbase/CTransformFilter.h"
#include "dshowbase/CTransformInputPin.h"

CTransformOutputPin::CTransformOutputPin(const TCHAR* objectName, CTransformFilter* filter, HRESULT* phr,
                                         LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, &filter->m_csFilter, phr, pinName), m_pTransformFilter(filter) {}

namespace {
bool InputConnected(CTransformFilter* filter) {
    CTransformInputPin* input = filter->InputPin();
    return input && input->IsConnected();
}
}  // namespace

STDMETHODIMP CTransformOutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
    CAutoLock lock(m_pLock);
    if (!InputConnected(m_pTransformFilter)) return E_UNEXPECTED;
    return CBaseOutputPin::Connect(receivePin, pmt);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
    if (!InputConnected(m_pTransformFilter)) return E_UNEXPECTED;
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
    HRESULT hr = m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    HRESULT base = CBaseOutputPin::BreakConnect();
    return FAILED(hr) ? hr : base;
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin) {
    HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mtOut) {
    if (!InputConnected(m_pTransformFilter)) return E_INVALIDARG;
    return m_pTransformFilter->CheckTransform(&m_pTransformFilter->InputPin()->CurrentMediaType(), mtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* mt) {
    HRESULT hr = CBaseOutputPin::SetMediaType(mt);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, mt);
}

// Without the filter's lock: a downstream filter may enumerate our types from the
// streaming thread while a state change holds that lock waiting for it. What is offered
// changes only while the input connects, and the input connects only while stopped.
HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* pmt) {
    if (!InputConnected(m_pTransformFilter)) return VFW_S_NO_MORE_ITEMS;
    return m_pTransformFilter->GetMediaType(position, pmt);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return m_pTransformFilter->DecideBufferSize(allocator, request);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter* self, Quality q) {
    HRESULT hr = m_pTransformFilter->AlterQuality(q);
    if (hr != S_FALSE) return hr;
    if (m_pQSink.load()) return CBaseOutputPin::Notify(self, q);
    CTransformInputPin* input = m_pTransformFilter->InputPin();
    return input ? input->PassNotify(q) : VFW_E_NOT_FOUND;
}
