// Makes CoTaskMemAlloc fail while armed, through COM's own allocation spy, so a test can
// see what an operation does without memory.
#pragma once

#include <objidl.h>

#include <vector>

class FailingMallocSpy : public IMallocSpy {
public:
    // Registers the spy; Registered() says whether COM took it.
    FailingMallocSpy() { m_Registered = SUCCEEDED(CoRegisterMallocSpy(this)); }
    ~FailingMallocSpy() {
        m_Failing = false;
        for (void* block : m_Withheld) CoTaskMemFree(block);
        if (m_Registered) CoRevokeMallocSpy();
    }
    FailingMallocSpy(const FailingMallocSpy&) = delete;
    FailingMallocSpy& operator=(const FailingMallocSpy&) = delete;

    bool Registered() const { return m_Registered; }
    void Arm(bool failing) { m_Failing = failing; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IMallocSpy) {
            *ppv = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T request) override { return request; }
    // The block is kept back (and freed at the end) so the caller sees a failed allocation.
    STDMETHODIMP_(void*) PostAlloc(void* actual) override {
        if (!m_Failing || !actual) return actual;
        m_Withheld.push_back(actual);
        return nullptr;
    }
    STDMETHODIMP_(void*) PreFree(void* request, BOOL) override { return request; }
    STDMETHODIMP_(void) PostFree(BOOL) override {}
    STDMETHODIMP_(SIZE_T) PreRealloc(void* request, SIZE_T size, void** actual, BOOL) override {
        *actual = request;
        return size;
    }
    STDMETHODIMP_(void*) PostRealloc(void* actual, BOOL) override { return actual; }
    STDMETHODIMP_(void*) PreGetSize(void* request, BOOL) override { return request; }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    STDMETHODIMP_(void*) PreDidAlloc(void* request, BOOL) override { return request; }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}

private:
    bool m_Registered = false;
    bool m_Failing = false;
    std::vector<void*> m_Withheld;
};
