// An IMemAllocator whose answers a test chooses: how much of a request it grants, what
// SetProperties and Commit return and how long Commit takes. It hands out no samples.
#pragma once

#include <dshow.h>

#include <atomic>

class FakeAllocator : public IMemAllocator {
public:
    // Lives on the test's stack; references do not own it.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
            *ppv = static_cast<IMemAllocator*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_References); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_References); }

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
        m_Requested = *request;
        if (FAILED(m_SetPropertiesResult)) return m_SetPropertiesResult;
        m_Granted = *request;
        if (m_GrantBuffers >= 0) m_Granted.cBuffers = m_GrantBuffers;
        if (m_GrantBytes >= 0) m_Granted.cbBuffer = m_GrantBytes;
        *actual = m_Granted;
        return S_OK;
    }
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override {
        *props = m_Granted;
        return S_OK;
    }
    STDMETHODIMP Commit() override {
        if (m_CommitDelay) Sleep(m_CommitDelay);
        return m_CommitResult;
    }
    STDMETHODIMP Decommit() override { return S_OK; }
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override {
        *sample = nullptr;
        return VFW_E_NOT_COMMITTED;
    }
    STDMETHODIMP ReleaseBuffer(IMediaSample*) override { return S_OK; }

    // Negative: grant what was asked.
    long m_GrantBuffers = -1;
    long m_GrantBytes = -1;
    HRESULT m_SetPropertiesResult = S_OK;
    HRESULT m_CommitResult = S_OK;
    DWORD m_CommitDelay = 0;  // milliseconds Commit takes
    ALLOCATOR_PROPERTIES m_Requested{};
    ALLOCATOR_PROPERTIES m_Granted{};
    std::atomic<long> m_References{1};
};
