/*
 * Walks a pin's media types by index: Next and Skip ask the pin for the type at m_Position and
 * move on only past a type that was there. The constructor's reference keeps the pin usable until
 * the destructor gives it back. A clone starts at the same position and then advances on its own.
 */
#include "CEnumMediaTypes.h"

#include <climits>
#include <new>

#include "dshowbase/CBasePin.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, ULONG position)
    : CUnknown(TEXT("MediaTypeEnumerator"), nullptr), m_pPin(pin), m_Position(position) {
    m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

STDMETHODIMP CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IEnumMediaTypes) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (!types) return E_POINTER;
    if (count > 1 && !fetched) return E_INVALIDARG;
    ULONG handed = 0;
    // The INT_MAX bound keeps the cast to int from turning negative.
    while (handed < count && m_Position <= static_cast<ULONG>(INT_MAX)) {
        CMediaType mt;
        if (m_pPin->GetMediaType(static_cast<int>(m_Position), &mt) != S_OK) break;
        AM_MEDIA_TYPE* copy = CreateMediaType(&mt);
        // Running out of memory ends the batch early without moving the position, so a later Next
        // tries this type again.
        if (!copy) break;
        types[handed++] = copy;
        ++m_Position;
    }
    if (fetched) *fetched = handed;
    return handed == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
    while (count > 0) {
        CMediaType mt;
        // Types passed before the end stay skipped: from 0 with two types, Skip(5) leaves position
        // 2 and returns S_FALSE.
        if (m_Position > static_cast<ULONG>(INT_MAX) ||
            m_pPin->GetMediaType(static_cast<int>(m_Position), &mt) != S_OK) {
            return S_FALSE;
        }
        ++m_Position;
        --count;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, m_Position);
    if (!*ppEnum) return E_OUTOFMEMORY;
    (*ppEnum)->AddRef();
    return S_OK;
}
