// The non-delegating IUnknown that every COM object of the module is built on.
#pragma once

#include <windows.h>
#include <unknwn.h>

// IUnknown as seen through the owner: a class that can be aggregated implements this
// and forwards its public IUnknown to the outer unknown.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

class CUnknown : public INonDelegatingUnknown {
public:
    CUnknown(const TCHAR* objectName, IUnknown* outer);
    virtual ~CUnknown();

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The unknown that public IUnknown calls go to: the outer one, or this object.
    IUnknown* GetOwner() const { return m_pUnknown; }

    // Objects alive in the process, for DllCanUnloadNow.
    static LONG ObjectsActive();

protected:
    volatile LONG m_cRef = 0;

private:
    IUnknown* const m_pUnknown;  // not counted
};

// Hands out riid's interface pointer with one reference added.
HRESULT GetInterface(IUnknown* unknown, void** ppv);

// Public IUnknown methods of a class derived from CUnknown: forwarded to the owner.
#define DECLARE_IUNKNOWN                                                                                            \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                         \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
