#include "CSourceSeeking.h"

namespace {

bool IsMediaTime(const GUID* format) { return *format == TIME_FORMAT_MEDIA_TIME; }

// Relative positions from a caller may be anything: add without signed overflow.
REFERENCE_TIME WrappingAdd(REFERENCE_TIME a, REFERENCE_TIME b) {
    return static_cast<REFERENCE_TIME>(static_cast<unsigned long long>(a) + static_cast<unsigned long long>(b));
}

// Holds the seek lock when there is one.
class SeekGuard {
public:
    explicit SeekGuard(CCritSec* lock) : m_pLock(lock) {
        if (m_pLock) m_pLock->Lock();
    }
    ~SeekGuard() {
        if (m_pLock) m_pLock->Unlock();
    }
    SeekGuard(const SeekGuard&) = delete;
    SeekGuard& operator=(const SeekGuard&) = delete;

private:
    CCritSec* m_pLock;
};

}  // namespace

CSourceSeeking::CSourceSeeking(const TCHAR* pName, IUnknown* pOwner, HRESULT*, CCritSec* pSeekLock)
    : CUnknown(pName, pOwner), m_pSeekLock(pSeekLock) {}

STDMETHODIMP CSourceSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSourceSeeking::GetCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) return E_POINTER;
    *pCapabilities = m_dwSeekingCaps;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) return E_POINTER;
    return (*pCapabilities & ~m_dwSeekingCaps) == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::IsFormatSupported(const GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    return IsMediaTime(pFormat) ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::QueryPreferredFormat(GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetTimeFormat(GUID* pFormat) { return QueryPreferredFormat(pFormat); }

STDMETHODIMP CSourceSeeking::IsUsingTimeFormat(const GUID* pFormat) { return IsFormatSupported(pFormat); }

STDMETHODIMP CSourceSeeking::SetTimeFormat(const GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    return IsMediaTime(pFormat) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSourceSeeking::GetDuration(LONGLONG* pDuration) {
    if (!pDuration) return E_POINTER;
    CAutoLock lock(&m_SeekingLock);
    *pDuration = m_rtDuration;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetStopPosition(LONGLONG* pStop) {
    if (!pStop) return E_POINTER;
    CAutoLock lock(&m_SeekingLock);
    *pStop = m_rtStop;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }

STDMETHODIMP CSourceSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                               const GUID* pSourceFormat) {
    if (!pTarget) return E_POINTER;
    // A null format means the one in use, which is always media time.
    if ((pTargetFormat && !IsMediaTime(pTargetFormat)) || (pSourceFormat && !IsMediaTime(pSourceFormat))) {
        return E_INVALIDARG;
    }
    *pTarget = Source;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                          DWORD dwStopFlags) {
    const DWORD stopPositioning = dwStopFlags;
    if (stopPositioning != AM_SEEKING_NoPositioning) {
        if (!pStop) return E_POINTER;
        if (stopPositioning != AM_SEEKING_AbsolutePositioning && stopPositioning != AM_SEEKING_RelativePositioning &&
            stopPositioning != AM_SEEKING_IncrementalPositioning) {
            return E_INVALIDARG;
        }
    }
    // Only the positioning bits ask for a new start: the filter graph adds AM_SEEKING_ReturnTime
    // to every call, also to one that moves only the stop.
    const DWORD startPositioning = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    if (startPositioning != AM_SEEKING_NoPositioning) {
        if (!pCurrent) return E_POINTER;
        if (startPositioning != AM_SEEKING_AbsolutePositioning && startPositioning != AM_SEEKING_RelativePositioning) {
            return E_INVALIDARG;
        }
    }

    SeekGuard seek(m_pSeekLock);
    {
        CAutoLock lock(&m_SeekingLock);
        if (startPositioning == AM_SEEKING_AbsolutePositioning) {
            m_rtStart = *pCurrent;
        } else if (startPositioning == AM_SEEKING_RelativePositioning) {
            m_rtStart = WrappingAdd(m_rtStart, *pCurrent);
        }
        if (stopPositioning == AM_SEEKING_AbsolutePositioning) {
            m_rtStop = *pStop;
        } else if (stopPositioning == AM_SEEKING_RelativePositioning) {
            m_rtStop = WrappingAdd(m_rtStop, *pStop);
        } else if (stopPositioning == AM_SEEKING_IncrementalPositioning) {
            m_rtStop = WrappingAdd(m_rtStart, *pStop);
        }
    }

    HRESULT hr = S_OK;
    if (stopPositioning != AM_SEEKING_NoPositioning) hr = ChangeStop();
    if (startPositioning != AM_SEEKING_NoPositioning) hr = ChangeStart();
    return hr;
}

STDMETHODIMP CSourceSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    CAutoLock lock(&m_SeekingLock);
    if (pCurrent) *pCurrent = m_rtStart;
    if (pStop) *pStop = m_rtStop;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    if (pEarliest) *pEarliest = 0;
    if (pLatest) {
        CAutoLock lock(&m_SeekingLock);
        *pLatest = m_rtDuration;
    }
    return S_OK;
}

STDMETHODIMP CSourceSeeking::SetRate(double dRate) {
    SeekGuard seek(m_pSeekLock);
    {
        CAutoLock lock(&m_SeekingLock);
        m_dRateSeeking = dRate;
    }
    return ChangeRate();
}

STDMETHODIMP CSourceSeeking::GetRate(double* pdRate) {
    if (!pdRate) return E_POINTER;
    CAutoLock lock(&m_SeekingLock);
    *pdRate = m_dRateSeeking;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetPreroll(LONGLONG* pllPreroll) {
    if (!pllPreroll) return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}
