/*
 * Walks a filter's pins by index, asking the filter for its pin count and pins at each call
 * instead of keeping a list. The filter stays referenced from constructor to destructor, and each
 * pin handed out carries a reference of its own for the caller to release.
 */
#include "CEnumPins.h"

#include <new>

#include "dshowbase/CBaseFilter.h"
#include "dshowbase/CBasePin.h"

CEnumPins::CEnumPins(CBaseFilter* filter, ULONG position)
    : CUnknown(TEXT("PinEnumerator"), nullptr), m_pFilter(filter), m_Position(position) {
    m_pFilter->AddRef();
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (!pins) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG handed = 0;
    while (handed < count && m_Position < static_cast<ULONG>(m_pFilter->GetPinCount())) {
        CBasePin* pin = m_pFilter->GetPin(static_cast<int>(m_Position));
        ++m_Position;
        // A null pin is passed over without being counted. If only pin 1 of three is null, Next(2)
        // from 0 hands out pins 0 and 2 and leaves position 3.
        if (!pin) continue;
        pins[handed] = pin;
        pin->AddRef();
        ++handed;
    }
    if (fetched) *fetched = handed;
    return handed == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
    // Comparing count with the remainder avoids a wrap in m_Position + count. At the end, even
    // Skip(0) gives S_FALSE.
    ULONG pinCount = static_cast<ULONG>(m_pFilter->GetPinCount());
    // Too far: S_FALSE with the position where it was, as enumerators of the platform do.
    if (m_Position >= pinCount || count > pinCount - m_Position) return S_FALSE;
    m_Position += count;
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, m_Position);
    if (!*ppEnum) return E_OUTOFMEMORY;
    (*ppEnum)->AddRef();
    return S_OK;
}
