// A recursive lock. It may carry a rank of the filter's lock order, which is then checked
// as the lock is taken.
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
