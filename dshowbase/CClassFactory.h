// The class factory handed out by DllGetClassObject for one entry of g_Templates. It keeps
// the module's server lock count.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "dshowbase/CFactoryTemplate.h"
#include "dshowbase/CUnknown.h"

class CClassFactory : public IClassFactory, public CUnknown {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    // True while LockServer(TRUE) calls outnumber LockServer(FALSE) calls.
    static BOOL IsLocked();

private:
    const CFactoryTemplate* const m_pTemplate;
};
