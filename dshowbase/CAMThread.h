// A worker thread with a one-request-at-a-time handshake: a client sends a request word
// and waits for the worker's reply word.
#pragma once

#include <windows.h>

#include <atomic>

#include "dshowbase/CAMEvent.h"
#include "dshowbase/CAutoLock.h"

class CAMThread {
public:
    CAMThread();
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the worker at InitialThreadProc; FALSE if one already exists or it cannot start.
    BOOL Create();

    // Client side: sends one request and waits for its reply; E_FAIL when there is no worker.
    DWORD CallWorker(DWORD dwParam);

    // Waits for the worker to end and closes its handle. Only one caller gets the handle.
    void Close();

    BOOL ThreadExists() const;
    // Whether the caller is this object's worker (a worker can never wait for itself).
    bool IsWorkerThread() const { return m_dwWorkerId.load() == GetCurrentThreadId(); }

    // Worker side: waits for a request. The request stays pending until Reply.
    DWORD GetRequest();
    // Worker side: is a request pending? Copies it out when pdwParam is given.
    BOOL CheckRequest(DWORD* pdwParam);
    // Worker side: answers the pending request.
    void Reply(DWORD dwReturnVal);

    HANDLE GetRequestHandle() const { return m_EventSend; }
    DWORD GetRequestParam() const { return m_dwParam; }

    // The worker's body; its result is the thread's exit code.
    virtual DWORD ThreadProc() = 0;

    static DWORD WINAPI InitialThreadProc(LPVOID pv);

    // Held by every client-side operation, through its wait: the worker never takes it.
    CCritSec m_AccessLock{lockorder::Rank::WORKER_ACCESS};
    CCritSec m_WorkerLock;  // for derived classes that need a lock on the worker side

protected:
    CAMEvent m_EventSend{TRUE};                 // a request is pending (manual reset)
    std::atomic<bool> m_RequestPending{false};  // the same, set before the event and cleared before it
    CAMEvent m_EventComplete;                   // the reply is ready (auto reset)
    DWORD m_dwParam = 0;
    DWORD m_dwReturnVal = 0;

private:
    HANDLE volatile m_hThread = nullptr;
    std::atomic<DWORD> m_dwWorkerId{0};  // while the worker runs
};
