/*
 * Moves a filter between stopped, paused and running, and carries each change to its connected
 * pins, which it reaches by index through GetPinCount and GetPin. Run goes through Pause when the
 * filter is stopped, so pins are activated before they are told to run, and Stop deactivates them
 * again. These transitions hold the lock that the filter shares with its pins, so they cannot
 * overlap a connect or disconnect. JoinFilterGraph stores the graph and its event sink, through
 * which NotifyEvent later reports.
 */
#include "CBaseFilter.h"

#include <cwchar>
#include <new>

#include "dshowbase/CBasePin.h"
#include "dshowbase/CEnumPins.h"

CBaseFilter::CBaseFilter(const TCHAR* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(objectName, outer), m_clsid(clsid), m_pLock(lock) {}

CBaseFilter::~CBaseFilter() {
    delete[] m_pName;
    if (m_pClock) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer answers
    // for all three.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist) {
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                // A failing pin does not end the loop: the remaining pins are still deactivated,
                // the first failure is reported, and the state becomes Stopped regardless. An
                // output pin without an allocator, for instance, yields VFW_E_NO_ALLOCATOR here.
                if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

// Pins are activated only when coming from Stopped. From Running just the state changes, and the
// pins get no call.
STDMETHODIMP CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        // Paused before the pins start: a streaming thread that a pin starts may deliver
        // and end its stream before this returns, and must not find the filter stopped.
        m_State = State_Paused;
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Active();
            if (FAILED(hr)) {
                // The filter stays stopped, so no pin may stay active (a later Stop would
                // not reach it).
                for (int j = 0; j < i; ++j) {
                    // Undoes only the pins before the failing one: if pin 2 fails, pins 0 and 1
                    // are deactivated, while pin 2 must clean up after its own failed Active.
                    CBasePin* active = GetPin(j);
                    if (active && active->IsConnected()) active->Inactive();
                }
                m_State = State_Stopped;
                return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(m_pLock);
    m_tStart = start;
    if (m_State == State_Stopped) {
        // Pause takes the same lock again on this thread, so the lock has to allow re-entry. If it
        // fails, the filter is already back in Stopped and no pin has been run.
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// Ignores the timeout and answers at once, because the transitions here finish before they return.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(m_pLock);
    // The new clock is counted before the old one is released, so setting the same clock again
    // cannot drop its last reference in between.
    if (clock) clock->AddRef();
    if (m_pClock) m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    CAutoLock lock(m_pLock);
    *clock = m_pClock;
    if (m_pClock) m_pClock->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) { return CEnumPins::Create(this, 0, ppEnum); }

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** ppPin) {
    if (!ppPin) return E_POINTER;
    *ppPin = nullptr;
    if (!id) return E_POINTER;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin && std::wcscmp(pin->Id(), id) == 0) {
            *ppPin = pin;
            pin->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    if (m_pName) {
        // wcsncpy writes no terminator when the name fills the count, hence the explicit one. With
        // MAX_FILTER_NAME at 128, a 200-character name is cut to 127 characters. The caller must
        // release the returned pGraph.
        std::wcsncpy(info->achName, m_pName, MAX_FILTER_NAME - 1);
        info->achName[MAX_FILTER_NAME - 1] = L'\0';
    } else {
        info->achName[0] = L'\0';
    }
    info->pGraph = m_pGraph;
    if (m_pGraph) m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock lock(m_pLock);
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph) {
        // Kept uncounted: the graph owns this filter, a reference back would be a cycle.
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&m_pSink)))) {
            m_pSink->Release();
        } else {
            m_pSink = nullptr;
        }
    }
    delete[] m_pName;
    m_pName = nullptr;
    if (name) {
        size_t length = std::wcslen(name);
        m_pName = new (std::nothrow) WCHAR[length + 1];
        if (!m_pName) return E_OUTOFMEMORY;
        std::wcscpy(m_pName, name);
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2) {
    // Read once, so the null test and the call use the same pointer. No filter lock is taken here,
    // so a streaming thread can report while a state change holds it.
    IMediaEventSink* sink = m_pSink;
    if (!sink) return E_NOTIMPL;
    if (eventCode == EC_COMPLETE) {
        // The graph counts completions per renderer: it expects the filter as param2.
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    }
    return sink->Notify(eventCode, param1, param2);
}
