// IMediaSeeking over a start, stop, duration and rate, in media time only. Its IUnknown is
// its owner's, so the interface shares the owner's reference count and identity.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "dshowbase/CUnknown.h"
#include "dshowbase/CAutoLock.h"

class CSourceSeeking : public IMediaSeeking, public CUnknown {
public:
    DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

protected:
    // pSeekLock (may be null) is held through a whole SetPositions or SetRate, notifications
    // included, so that a seek is one step against other seeks and the owner's state
    // changes; the fields below have a lock of their own, so reading them never waits for
    // a seek. phr is left as it is (construction cannot fail).
    CSourceSeeking(const TCHAR* pName, IUnknown* pOwner, HRESULT* phr, CCritSec* pSeekLock);

    // True when a seek cannot be served on the calling thread: the owner's streaming thread,
    // which a seek would have to wait for. SetPositions and SetRate then answer
    // VFW_E_WRONG_STATE and change nothing.
    virtual bool OnStreamingThread() { return false; }

    // Called after a new position, stop or rate has been stored, outside the lock.
    virtual HRESULT ChangeStart() = 0;
    virtual HRESULT ChangeStop() = 0;
    virtual HRESULT ChangeRate() = 0;

    static constexpr REFERENCE_TIME UNKNOWN_LENGTH = 0x3FFFFFFFFFFFFFFFLL;

    // Guards the four fields below and nothing else: no call is made while it is held, so
    // a downstream filter may read them from our streaming thread while a seek or a state
    // change waits for that thread. Their 64-bit values would tear unlocked on 32-bit Windows.
    CCritSec m_SeekingLock{lockorder::Rank::LEAF};
    REFERENCE_TIME m_rtDuration = UNKNOWN_LENGTH;
    REFERENCE_TIME m_rtStart = 0;
    REFERENCE_TIME m_rtStop = UNKNOWN_LENGTH;
    double m_dRateSeeking = 1.0;
    DWORD m_dwSeekingCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                            AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    CCritSec* m_pSeekLock;
};
