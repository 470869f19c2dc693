#include "dshowbase/CEnumMediaTypes.h"

#include <climits>

#include "dshowbase/CBasePin.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, ULONG position)
    : CEnumItems(TEXT("MediaTypeEnumerator"), pin, position) {}

bool CEnumMediaTypes::Fetch(ULONG& position, AM_MEDIA_TYPE** type) {
    if (position > static_cast<ULONG>(INT_MAX)) return false;
    CMediaType mt;
    if (m_pOwner->GetMediaType(static_cast<int>(position), &mt) != S_OK) return false;
    AM_MEDIA_TYPE* copy = CreateMediaType(&mt);
    if (!copy) return false;
    *type = copy;
    ++position;
    return true;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
    while (count > 0) {
        CMediaType mt;
        if (m_Position > static_cast<ULONG>(INT_MAX) ||
            m_pOwner->GetMediaType(static_cast<int>(m_Position), &mt) != S_OK) {
            return S_FALSE;
        }
        ++m_Position;
        --count;
    }
    return S_OK;
}
