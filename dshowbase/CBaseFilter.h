// IBaseFilter (with IMediaFilter and IPersist) over a fixed set of pins that the derived
// class supplies through GetPinCount/GetPin.
#pragma once

#include <dshow.h>

#include "dshowbase/CUnknown.h"
#include "dshowbase/CAutoLock.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    // lock guards the state and the pins' connections; it is shared with the pins.
    CBaseFilter(const TCHAR* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;

    // IMediaFilter. Pause from Stopped activates each connected pin (first failure wins and
    // the state stays Stopped); Stop deactivates them; Run from Stopped pauses first.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD milliseconds, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;

    // The pins, indexed from 0; GetPin answers null outside [0, GetPinCount()).
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // Sends an event to the graph that this filter joined; E_NOTIMPL when it has none.
    HRESULT NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2);

    bool IsStopped() const { return m_State == State_Stopped; }
    bool IsActive() const { return m_State != State_Stopped; }
    FILTER_STATE State() const { return m_State; }
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }
    CCritSec* FilterLock() const { return m_pLock; }

protected:
    volatile FILTER_STATE m_State = State_Stopped;
    IReferenceClock* m_pClock = nullptr;  // counted
    REFERENCE_TIME m_tStart = 0;          // stream time offset given to Run
    CLSID m_clsid;
    CCritSec* m_pLock;
    WCHAR* m_pName = nullptr;            // the name given at JoinFilterGraph
    IFilterGraph* m_pGraph = nullptr;    // not counted: the graph holds us
    IMediaEventSink* m_pSink = nullptr;  // not counted, same reason
};
