/*
 * Connects two pins by trying media types until both accept one, and publishes the resulting peer
 * and type to other threads. Connect picks candidates and AttemptConnection tries each, calling
 * the peer's ReceiveConnection, which runs the same hooks on the other side. Every failed attempt
 * is undone through BreakConnect, so the next starts clean. The filter's lock covers the whole
 * negotiation, whereas m_csConnection is held only around single stores and reads.
 */
#include "CBasePin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "dshowbase/CBaseFilter.h"
#include "dshowbase/CEnumMediaTypes.h"

CBasePin::CBasePin(const TCHAR* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT*, LPCWSTR pinName,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr), m_dir(direction), m_pLock(lock), m_pFilter(filter) {
    if (pinName) {
        size_t length = std::wcslen(pinName);
        m_pName = new (std::nothrow) WCHAR[length + 1];
        // If the allocation fails the name stays null; QueryPinInfo and QueryId then report an
        // empty string.
        if (m_pName) std::wcscpy(m_pName, pinName);
    }
}

CBasePin::~CBasePin() {
    // A filter is deleted only after the graph disconnected it; drop a stray peer anyway.
    if (m_Connected) m_Connected->Release();
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin lives exactly as long as its filter: its references are the filter's.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

bool CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
    if (!receivePin) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    // Without a type every offered one is a candidate. A partial type acts as a filter on the
    // offers, and a complete one is tried alone.
    if (!pmt) return AgreeMediaType(receivePin, nullptr);
    CMediaType wanted(*pmt);
    return AgreeMediaType(receivePin, &wanted);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* pmt) {
    if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(receivePin, pmt);

    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // With m_bTryMyTypesFirst false, pass 0 gives true != false, the peer's types, and pass 1
        // gives false != false, our own. When it is true the order flips.
        bool peerTypes = (pass == 0) != m_bTryMyTypesFirst;
        IEnumMediaTypes* types = nullptr;
        HRESULT hr = peerTypes ? receivePin->EnumMediaTypes(&types) : EnumMediaTypes(&types);
        // A side that cannot list its types is skipped, since the other side's list may still
        // succeed.
        if (FAILED(hr) || !types) continue;
        hr = TryMediaTypes(receivePin, pmt, types);
        types->Release();
        if (SUCCEEDED(hr)) return S_OK;
        // Report why a candidate failed rather than the generic answer.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) result = hr;
    }
    return result;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types) {
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    if (FAILED(types->Reset())) return result;
    for (;;) {
        AM_MEDIA_TYPE* offered = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &offered, &fetched) != S_OK || !offered) break;
        // Copied so that the enumerator's block can be freed at once, before any of the exits
        // below.
        CMediaType candidate(*offered);
        DeleteMediaType(offered);
        // A mismatch leaves result alone, so a list with no match at all reports
        // VFW_E_NO_ACCEPTABLE_TYPES. Otherwise the last attempt's error is returned.
        if (partial && !candidate.MatchesPartial(partial)) continue;
        HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr)) return S_OK;
        result = hr;
    }
    return result;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* pmt) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        // CheckConnect may have taken interfaces before it failed, so even this first step is
        // undone.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    // S_FALSE is a refusal although SUCCEEDED accepts it. It is turned into
    // VFW_E_TYPE_NOT_ACCEPTED, or TryMediaTypes would take the refusal for a finished connection.
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    hr = SetMediaType(pmt);
    if (FAILED(hr)) {
        BreakConnect();
        PublishMediaType(CMediaType());
        return hr;
    }
    // Stored before the peer is called, so ConnectedTo already answers with it if asked during
    // ReceiveConnection.
    PublishPeer(receivePin);
    hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) return S_OK;
        // The peer has already accepted and holds its half of the connection, so it must be told
        // to drop it.
        receivePin->Disconnect();
    }
    DisconnectInternal();
    return hr;
}

void CBasePin::DisconnectInternal() {
    // The peer goes first: ConnectionMediaType checks it before copying the type, so a reader gets
    // VFW_E_NOT_CONNECTED rather than the emptied type.
    PublishPeer(nullptr);
    BreakConnect();
    PublishMediaType(CMediaType());
}

void CBasePin::PublishPeer(IPin* peer) {
    // Counted before the swap, so publishing the peer already held cannot release its last
    // reference.
    if (peer) peer->AddRef();
    IPin* previous;
    {
        CAutoLock lock(&m_csConnection);
        previous = m_Connected;
        m_Connected = peer;
    }
    // Released outside the lock: the last release of a peer may run its filter's teardown.
    if (previous) previous->Release();
}

HRESULT CBasePin::PublishMediaType(const CMediaType& mt) {
    CAutoLock lock(&m_csConnection);
    return m_mt.Set(mt);
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
    if (!connector || !pmt) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped()) return VFW_E_NOT_STOPPED;

    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType proposed(*pmt);
    hr = CheckMediaType(&proposed);
    if (hr != S_OK) {
        BreakConnect();
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The peer is stored ahead of SetMediaType here, unlike in AttemptConnection, so a derived
    // SetMediaType on the receiving side can already use m_Connected.
    PublishPeer(connector);
    hr = SetMediaType(&proposed);
    if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
    if (FAILED(hr)) {
        // The connector tries its next type with this pin: leave nothing behind.
        DisconnectInternal();
        return hr;
    }
    return S_OK;
}

// Clears this side only; the peer keeps its half until Disconnect is called on it too.
STDMETHODIMP CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    if (!m_Connected) return S_FALSE;
    DisconnectInternal();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    CAutoLock lock(&m_csConnection);
    *pin = m_Connected;
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    // The reference is added under the same lock as the read, so a disconnect on another thread
    // cannot release the peer in between.
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    CAutoLock lock(&m_csConnection);
    if (!m_Connected) {
        *pmt = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    // A deep copy: the caller must free its format block.
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = static_cast<IBaseFilter*>(m_pFilter);
    // The caller owns this reference and must release it.
    info->pFilter->AddRef();
    if (m_pName) {
        std::wcsncpy(info->achName, m_pName, MAX_PIN_NAME - 1);
        info->achName[MAX_PIN_NAME - 1] = L'\0';
    } else {
        info->achName[0] = L'\0';
    }
    info->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    LPCWSTR source = Id() ? Id() : L"";
    // Counts the terminator: the id "Out" needs (3 + 1) * 2 = 8 bytes. The caller frees the block
    // with CoTaskMemFree.
    size_t bytes = (std::wcslen(source) + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::memcpy(*id, source, bytes);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    CMediaType proposed(*pmt);
    // Any answer but S_OK, error codes included, becomes S_FALSE. The connection is not touched.
    return CheckMediaType(&proposed) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) { return CEnumMediaTypes::Create(this, 0, ppEnum); }

// By DirectShow convention this answer means that every input pin feeds every output pin.
STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

// Only records the segment; passing it downstream is left to derived classes.
STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION peer;
    HRESULT hr = pin->QueryDirection(&peer);
    if (FAILED(hr)) return hr;
    // Two inputs or two outputs cannot be joined. Overrides should run this check before taking
    // anything from the peer, as CBaseOutputPin does.
    return peer == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return PublishMediaType(*pmt); }

// Offers no types, so connecting depends on the peer's list or the caller's type. The code is a
// success value, so callers must compare with S_OK instead of using SUCCEEDED.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }
