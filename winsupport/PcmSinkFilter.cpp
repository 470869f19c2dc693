/*
 * Answers for IAMFilterMiscFlags only in the Renderer role, though the class always inherits it.
 */
#include "winsupport/PcmSinkFilter.h"

namespace winsupport {

// The base is built before m_filterLock, so it may only keep the address until then.
PcmSinkFilter::PcmSinkFilter(const TCHAR* objectName, REFCLSID clsid, Role role, Pcm16InputPin* input)
    : CBaseFilter(objectName, nullptr, &m_filterLock, clsid), m_role(role), m_pInput(input) {}

STDMETHODIMP PcmSinkFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsRenderer() && riid == IID_IAMFilterMiscFlags)
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

}  // namespace winsupport
