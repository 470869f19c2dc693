#include "LockOrder.h"

#include <cstdio>
#include <cstdlib>

namespace lockorder {
namespace {

void ReportAndEnd(const char* what, const char* where) {
    std::fprintf(stderr, "lock order breached: %s%s%s\n", what, where ? ": " : "", where ? where : "");
    std::fflush(stderr);
    std::abort();
}

BreachHandler g_handler = ReportAndEnd;

}  // namespace

BreachHandler SetBreachHandler(BreachHandler handler) {
    BreachHandler previous = g_handler;
    g_handler = handler ? handler : ReportAndEnd;
    return previous;
}

#ifdef NALO_LOCK_CHECKS
namespace {

// The ranked locks this thread holds; a re-entered lock is counted, not listed again.
struct HeldLock {
    const void* lock;
    Rank rank;
    int depth;
};
constexpr int MAX_HELD = 16;
struct ThreadLocks {
    HeldLock held[MAX_HELD];
    int count;
    bool worker;
};
thread_local ThreadLocks t_locks{};

HeldLock* Find(const void* lock) {
    for (int i = 0; i < t_locks.count; ++i)
        if (t_locks.held[i].lock == lock) return &t_locks.held[i];
    return nullptr;
}

bool Holds(Rank rank) {
    for (int i = 0; i < t_locks.count; ++i)
        if (t_locks.held[i].rank == rank) return true;
    return false;
}

}  // namespace

void BeforeLock(const void* lock, Rank rank) {
    if (rank == Rank::UNRANKED || Find(lock)) return;
    if (t_locks.worker && (rank == Rank::FILTER || rank == Rank::WORKER_ACCESS))
        g_handler("a worker thread takes a lock that a client may hold while it waits for that worker", nullptr);
    for (int i = 0; i < t_locks.count; ++i) {
        if (t_locks.held[i].rank > rank) {
            g_handler("a lock is taken while one of a higher rank is held", nullptr);
            return;
        }
    }
}

void Locked(const void* lock, Rank rank) {
    if (rank == Rank::UNRANKED) return;
    if (HeldLock* held = Find(lock)) {
        ++held->depth;
        return;
    }
    if (t_locks.count < MAX_HELD) t_locks.held[t_locks.count++] = {lock, rank, 1};
}

void Unlocked(const void* lock) {
    HeldLock* held = Find(lock);
    if (!held || --held->depth > 0) return;
    *held = t_locks.held[--t_locks.count];
}

void MarkWorkerThread() { t_locks.worker = true; }

void CallingOut(const char* call) {
    if (Holds(Rank::LEAF)) g_handler("a call out of the filter under a leaf lock", call);
    if (t_locks.worker && (Holds(Rank::FILTER) || Holds(Rank::WORKER_ACCESS)))
        g_handler("the worker calls out of the filter holding a lock its clients wait with", call);
}

void WaitingForWorker() {
    if (Holds(Rank::RECEIVE) || Holds(Rank::LEAF))
        g_handler("a thread waits for the worker while it holds a lock the worker may need", nullptr);
}
#endif

}  // namespace lockorder
