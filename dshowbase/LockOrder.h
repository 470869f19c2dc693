// The lock order of the filter, checked as it runs (where NALO_LOCK_CHECKS is defined).
//
// The filter's threads and what they may hold:
// - Client threads change state, connect and seek. Stop, a pause for a seek and a
//   disconnect hold the filter lock (FILTER) and the worker's client lock (WORKER_ACCESS)
//   while they wait for the input pin's worker.
// - The worker fills and delivers. Downstream filters call back into us on its thread:
//   renderers ask the output pin's IMediaSeeking for the stop position at end of stream,
//   other filters ask positions, the duration or the pin's connection from Receive.
// So the worker, and everything it calls out to, must never need FILTER or WORKER_ACCESS:
// the seeking fields and a pin's connection are read under LEAF locks of their own, under
// which nothing is called. The worker takes RECEIVE only inside end of stream, and Stop
// takes RECEIVE only once the worker has ended.
//
// Who waits for the worker, holding what, and what frees the worker:
//   Stop              FILTER, WORKER_ACCESS  downstream was stopped first (graph order), or
//                                            the worker sees the exit request itself
//   seek, rate        FILTER, WORKER_ACCESS  the downstream flush ends a blocked Receive
//   disconnect        FILTER, WORKER_ACCESS  only while stopped: no worker runs
//   Pause, Run        FILTER                 wait for nothing (the worker replies at once)
// What the worker calls, and what that may call back (none needs FILTER or WORKER_ACCESS):
//   GetBuffer, sample Release   the allocator's own lock; asked without waiting
//   SyncRead                    the reader's own lock
//   Receive, NewSegment         downstream; back into IMediaSeeking reads (LEAF), IPin
//                               queries (LEAF or none), QueryAccept and quality (none)
//   EndOfStream                 RECEIVE, then downstream as above
//   SetPositions, SetRate       refused on the worker's thread (it cannot wait for itself)
//
// The checks: a thread takes ranked locks in rising rank (re-entering one it holds is
// fine); a worker thread never takes FILTER or WORKER_ACCESS; a thread that calls out of
// the filter holds no FILTER, WORKER_ACCESS or LEAF lock unless the call is a client's;
// a thread that waits for the worker holds no RECEIVE or LEAF lock. A breach is reported
// to the handler, which by default prints it and ends the process.
#pragma once

namespace lockorder {

enum class Rank : int {
    UNRANKED = 0,       // not checked: locks of other objects
    FILTER = 1,         // a filter's state lock (m_csFilter)
    WORKER_ACCESS = 2,  // a worker's client lock (m_AccessLock)
    RECEIVE = 3,        // a filter's streaming lock (m_csReceive)
    LEAF = 4,           // guards a few fields; nothing is called while it is held
};

// What is told of a breach: what was breached, and where (the call, or null).
using BreachHandler = void (*)(const char* what, const char* where);

// Installs a handler (null: the default one); returns the previous.
BreachHandler SetBreachHandler(BreachHandler handler);

#ifdef NALO_LOCK_CHECKS
inline constexpr bool ENABLED = true;
// Before and after taking a lock, and after leaving it.
void BeforeLock(const void* lock, Rank rank);
void Locked(const void* lock, Rank rank);
void Unlocked(const void* lock);
// This thread is a worker that clients wait for.
void MarkWorkerThread();
// This thread is about to call out of the filter (Receive, end of stream, GetBuffer, a read).
void CallingOut(const char* call);
// This thread is about to wait for a worker.
void WaitingForWorker();
#else
inline constexpr bool ENABLED = false;
inline void BeforeLock(const void*, Rank) {}
inline void Locked(const void*, Rank) {}
inline void Unlocked(const void*) {}
inline void MarkWorkerThread() {}
inline void CallingOut(const char*) {}
inline void WaitingForWorker() {}
#endif

}  // namespace lockorder
