// An input pin that takes pushed samples (IMemInputPin) and tracks flushing.
#pragma once

#include "dshowbase/CBasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const TCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin. GetAllocator creates the system's memory allocator on first use and
    // keeps a reference; NotifyAllocator replaces it with the upstream pin's choice.
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    // The streaming checks only; a derived pin processes the sample when this says S_OK.
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin: the flushing mark. Derived pins pass the flush on and then call these.
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // S_OK when a sample may be processed: connected, not flushing (S_FALSE), not stopped
    // (VFW_E_WRONG_STATE), no run-time error (VFW_E_RUNTIME_ERROR).
    virtual HRESULT CheckStreaming();
    // Passes a quality message upstream, to the connected pin's IQualityControl;
    // VFW_E_NOT_FOUND when it has none. No lock: it comes from a streaming thread.
    HRESULT PassNotify(const Quality& q);
    // Clears the marks and decommits the allocator (VFW_E_NO_ALLOCATOR without one).
    HRESULT Inactive() override;
    // Decommits and releases the allocator.
    HRESULT BreakConnect() override;

    bool IsFlushing() const { return m_bFlushing; }
    bool IsReadOnly() const { return m_bReadOnly; }
    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator = nullptr;  // counted
    volatile bool m_bFlushing = false;
    bool m_bReadOnly = false;
};
