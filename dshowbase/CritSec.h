// A recursive lock, its scoped guard, and thin event wrappers. A lock may carry a rank
// of the filter's lock order, which is then checked as the lock is taken.
#pragma once

#include <windows.h>

#include "dshowbase/LockOrder.h"

class CCritSec {
public:
    explicit CCritSec(lockorder::Rank rank = lockorder::Rank::UNRANKED) : m_rank(rank) {
        InitializeCriticalSection(&m_cs);
    }
    ~CCritSec() { DeleteCriticalSection(&m_cs); }
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;
    void Lock() {
        lockorder::BeforeLock(this, m_rank);
        EnterCriticalSection(&m_cs);
        lockorder::Locked(this, m_rank);
    }
    void Unlock() {
        lockorder::Unlocked(this);
        LeaveCriticalSection(&m_cs);
    }

private:
    CRITICAL_SECTION m_cs;
    const lockorder::Rank m_rank;
};

class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : m_pLock(lock) { m_pLock->Lock(); }
    ~CAutoLock() { m_pLock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* m_pLock;
};

class CAMEvent {
public:
    explicit CAMEvent(BOOL manualReset = FALSE) : m_hEvent(CreateEventW(nullptr, manualReset, FALSE, nullptr)) {}
    ~CAMEvent() {
        if (m_hEvent) CloseHandle(m_hEvent);
    }
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;
    operator HANDLE() const { return m_hEvent; }
    void Set() { SetEvent(m_hEvent); }
    void Reset() { ResetEvent(m_hEvent); }
    BOOL Wait(DWORD timeout = INFINITE) { return WaitForSingleObject(m_hEvent, timeout) == WAIT_OBJECT_0; }
    BOOL Check() { return Wait(0); }

private:
    HANDLE m_hEvent;
};
