#include "CSourceSeeking.h"

#include <cmath>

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

// The asked mask becomes the part of it that is supported: S_OK when that is all of it,
// S_FALSE when some, E_FAIL when none.
STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) return E_POINTER;
    const DWORD asked = *pCapabilities;
    const DWORD supported = asked & m_dwSeekingCaps;
    *pCapabilities = supported;
    if (supported == asked) return S_OK;
    return supported != 0 ? S_FALSE : E_FAIL;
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

// Each position is decided by its positioning bits alone: the modifiers (SeekToKeyFrame,
// Segment, NoFlush) do not apply to a stream that starts at any block and are ignored, and
// ReturnTime hands the new position back in the caller's value. The filter graph adds
// ReturnTime to every call and passes the caller's stop flags on.
STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                          DWORD dwStopFlags) {
    const DWORD stopPositioning = dwStopFlags & AM_SEEKING_PositioningBitsMask;
    if (stopPositioning != AM_SEEKING_NoPositioning && !pStop) return E_POINTER;
    const DWORD startPositioning = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    if (startPositioning != AM_SEEKING_NoPositioning) {
        if (!pCurrent) return E_POINTER;
        // A start cannot be an increment: there is no earlier start in the same call to add to.
        if (startPositioning == AM_SEEKING_IncrementalPositioning) return E_INVALIDARG;
    }
    if (OnStreamingThread()) return VFW_E_WRONG_STATE;
    const bool returnStart = (dwCurrentFlags & AM_SEEKING_ReturnTime) != 0 && pCurrent;
    const bool returnStop = (dwStopFlags & AM_SEEKING_ReturnTime) != 0 && pStop;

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
        if (returnStart) *pCurrent = m_rtStart;
        if (returnStop) *pStop = m_rtStop;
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

// Only a forward rate: the stream cannot play backwards, and a rate of 0 would make every
// stamp infinite, as would an infinite or a denormal one (whose reciprocal overflows).
// (The comparison also refuses NaN.)
STDMETHODIMP CSourceSeeking::SetRate(double dRate) {
    if (!(dRate > 0.0) || !std::isnormal(dRate)) return E_INVALIDARG;
    if (OnStreamingThread()) return VFW_E_WRONG_STATE;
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
