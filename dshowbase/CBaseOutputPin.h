// An output pin that pushes samples to the peer's IMemInputPin through an agreed allocator,
// and takes quality messages from downstream (IQualityControl).
#pragma once

#include <atomic>

#include "dshowbase/CBasePin.h"

class CBaseOutputPin : public CBasePin, public IQualityControl {
public:
    CBaseOutputPin(const TCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName);
    ~CBaseOutputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IQualityControl. Renderers send quality messages from the thread that delivers to
    // them, so neither takes a lock. Notify goes to the sink set with SetSink, if any;
    // without one nothing here handles it (E_NOTIMPL), a filter's pin may.
    STDMETHODIMP Notify(IBaseFilter* self, Quality q) override;
    // The sink is not counted, as the interface has it.
    STDMETHODIMP SetSink(IQualityControl* sink) override;

    // Takes the peer's IMemInputPin (VFW_E_NO_TRANSPORT without one).
    HRESULT CheckConnect(IPin* pin) override;
    // Releases the allocator and the peer's IMemInputPin.
    HRESULT BreakConnect() override;
    // Decides the allocator with the peer.
    HRESULT CompleteConnect(IPin* receivePin) override;

    // Starts from the peer's requirements when it gives any, tries the peer's allocator and,
    // when it has none or DecideBufferSize fails with it, one of our own; then tells the peer.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAllocator);
    // Creates the system's memory allocator.
    virtual HRESULT InitAllocator(IMemAllocator** ppAllocator);
    // Sets the allocator's properties from request (which carries the peer's requirements).
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

    HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags);
    // The peer's Receive; VFW_E_NOT_CONNECTED without a peer.
    virtual HRESULT Deliver(IMediaSample* sample);

    // Pass-throughs to the connected pin; VFW_E_NOT_CONNECTED without one.
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // Commit on leaving the stopped state, decommit on entering it.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // An output pin is never flushed or ended from downstream.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator = nullptr;            // counted
    IMemInputPin* m_pInputPin = nullptr;              // counted: the peer's transport
    std::atomic<IQualityControl*> m_pQSink{nullptr};  // not counted

private:
    // One attempt: the allocator that `obtained` put in *ppAllocator, sized from the peer's
    // requirements and handed to the peer. A failed attempt leaves no allocator behind.
    HRESULT TryAllocator(HRESULT obtained, IMemInputPin* pin, IMemAllocator** ppAllocator,
                         const ALLOCATOR_PROPERTIES& requirements);
};
