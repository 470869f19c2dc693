#include "dshowbase/CEnumPins.h"

#include "dshowbase/CBaseFilter.h"
#include "dshowbase/CBasePin.h"

CEnumPins::CEnumPins(CBaseFilter* filter, ULONG position) : CEnumItems(TEXT("PinEnumerator"), filter, position) {}

bool CEnumPins::Fetch(ULONG& position, IPin** pin) {
    while (position < static_cast<ULONG>(m_pOwner->GetPinCount())) {
        CBasePin* next = m_pOwner->GetPin(static_cast<int>(position));
        ++position;
        if (!next) continue;
        *pin = next;
        next->AddRef();
        return true;
    }
    return false;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
    ULONG pinCount = static_cast<ULONG>(m_pOwner->GetPinCount());
    if (m_Position >= pinCount || count > pinCount - m_Position) return S_FALSE;
    m_Position += count;
    return S_OK;
}
