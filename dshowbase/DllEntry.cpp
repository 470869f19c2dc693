#include "DllEntry.h"

#include <new>

#include "dshowbase/CClassFactory.h"
#include "dshowbase/CFactoryTemplate.h"

HINSTANCE g_hInst = nullptr;

namespace {

void RunInitRoutines(BOOL loading) {
    for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(loading, g_Templates[i].m_ClsID);
    }
}

}  // namespace

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID) {
    switch (ulReason) {
        case DLL_PROCESS_ATTACH:
            g_hInst = hInstance;
            DisableThreadLibraryCalls(hInstance);
            RunInitRoutines(TRUE);
            break;
        case DLL_PROCESS_DETACH: RunInitRoutines(FALSE); break;
        default: break;
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;

    const CFactoryTemplate* entry = FindFactoryTemplate(rclsid);
    if (!entry) return CLASS_E_CLASSNOTAVAILABLE;

    auto* factory = new (std::nothrow) CClassFactory(entry);
    if (!factory) return E_OUTOFMEMORY;
    factory->NonDelegatingAddRef();
    *ppv = static_cast<IClassFactory*>(factory);
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return CClassFactory::IsLocked() || CUnknown::ObjectsActive() > 0 ? S_FALSE : S_OK;
}
