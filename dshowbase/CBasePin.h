// IPin: connection with media-type agreement, and the hooks derived pins refine.
#pragma once

#include <dshow.h>

#include "dshowbase/CMediaType.h"
#include "dshowbase/CUnknown.h"
#include "dshowbase/CAutoLock.h"

class CBaseFilter;

class CBasePin : public CUnknown, public IPin {
public:
    // The pin lives inside filter and shares its reference count; lock is the filter's.
    CBasePin(const TCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR pinName,
             PIN_DIRECTION direction);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // BeginFlush and EndFlush stay pure: input and output pins answer them differently.

    // Hooks of the connection. CheckConnect may take interfaces from the peer; BreakConnect
    // must release whatever CheckConnect and CompleteConnect took, since a failed candidate
    // type is undone with it before the next one is tried.
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // The types this pin offers, from position 0: S_OK, or VFW_S_NO_MORE_ITEMS past the end.
    virtual HRESULT GetMediaType(int position, CMediaType* pmt);

    // Called by the filter, under its lock, on leaving and on entering the stopped state,
    // and on Run.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    // What QueryId hands out and FindPin matches; the pin's name unless a pin says otherwise.
    virtual LPCWSTR Id() const { return m_pName; }
    LPCWSTR Name() const { return m_pName; }

    bool IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    bool IsStopped() const;
    const CMediaType& CurrentMediaType() const { return m_mt; }
    PIN_DIRECTION Direction() const { return m_dir; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

protected:
    // Tries the peer's types before this pin's own unless this is set.
    bool m_bTryMyTypesFirst = false;
    bool m_bRunTimeError = false;

    WCHAR* m_pName = nullptr;
    // The peer and the type are changed under m_pLock and, around each store, under
    // m_csConnection too; ConnectedTo and ConnectionMediaType read them under
    // m_csConnection alone, since a downstream filter asks them from our streaming thread
    // while a state change may hold m_pLock waiting for that thread.
    IPin* m_Connected = nullptr;  // counted
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    CBaseFilter* m_pFilter;  // not counted: the filter owns the pin
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0x7FFFFFFFFFFFFFFFLL;
    double m_dRate = 1.0;

private:
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* pmt);
    void DisconnectInternal();
    // Under m_pLock: the new peer (counted; null to drop it) or type, published for readers.
    void PublishPeer(IPin* peer);
    HRESULT PublishMediaType(const CMediaType& mt);

    mutable CCritSec m_csConnection{lockorder::Rank::LEAF};
};
