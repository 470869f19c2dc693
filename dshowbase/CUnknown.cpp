#include "CUnknown.h"

namespace {
volatile LONG g_cActiveObjects = 0;
}

CUnknown::CUnknown(const TCHAR*, IUnknown* outer)
    : m_pUnknown(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {
    InterlockedIncrement(&g_cActiveObjects);
}

CUnknown::~CUnknown() { InterlockedDecrement(&g_cActiveObjects); }

LONG CUnknown::ObjectsActive() { return g_cActiveObjects; }

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
        return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() { return InterlockedIncrement(&m_cRef); }

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    LONG left = InterlockedDecrement(&m_cRef);
    if (left == 0) {
        // Guards against a re-entrant release from the destructor.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(left);
}

HRESULT GetInterface(IUnknown* unknown, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = unknown;
    unknown->AddRef();
    return S_OK;
}
