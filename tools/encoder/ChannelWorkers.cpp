/*
 * Shares out numbered jobs between the calling thread and helpers that sleep between rounds. Run
 * publishes a round under the lock, and whoever is awake takes the next index until none is left.
 * All round state is guarded by that one lock and there is room for one round only, so calls to
 * Run must not overlap.
 */
#include "tools/encoder/ChannelWorkers.h"

#include <algorithm>
#include <utility>

namespace nalodec {

ChannelWorkers::ChannelWorkers(unsigned helpers) : m_Helpers(helpers) {}

ChannelWorkers::~ChannelWorkers() {
    {
        // Set under the lock, so that a helper between testing its condition and falling asleep
        // cannot miss the wake.
        const std::lock_guard<std::mutex> hold(m_Lock);
        m_Stopping = true;
    }
    m_Wake.notify_all();
    for (std::thread& thread : m_Threads) thread.join();
}

void ChannelWorkers::Run(unsigned count, const std::function<void(unsigned)>& job) {
    std::unique_lock<std::mutex> lock(m_Lock);
    // The caller works too: six jobs want five helpers, one job wants none.
    const unsigned wanted = std::min(m_Helpers, count > 0 ? count - 1 : 0);
    while (m_Threads.size() < wanted) m_Threads.emplace_back([this] { Serve(); });
    m_Job = &job;
    m_Count = count;
    m_Next = 0;
    m_Finished = 0;
    m_Failure = nullptr;
    ++m_Round;
    lock.unlock();
    if (!m_Threads.empty()) m_Wake.notify_all();
    lock.lock();
    Take(lock);
    m_Done.wait(lock, [this] { return m_Finished == m_Count; });
    // A helper waking late finds no job and sleeps again, instead of following a pointer to a
    // function the caller may have destroyed.
    m_Job = nullptr;
    if (m_Failure) std::rethrow_exception(std::exchange(m_Failure, nullptr));
}

// Calls the round's jobs one after another while any is left, the lock held only between
// them.
void ChannelWorkers::Take(std::unique_lock<std::mutex>& lock) {
    while (m_Job != nullptr && m_Next < m_Count) {
        const std::function<void(unsigned)>& job = *m_Job;
        const unsigned index = m_Next++;
        lock.unlock();
        std::exception_ptr failure;
        try {
            job(index);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !m_Failure) m_Failure = failure;
        // A call that threw counts as well, otherwise Run would wait forever.
        if (++m_Finished == m_Count) m_Done.notify_all();
    }
}

void ChannelWorkers::Serve() {
    std::unique_lock<std::mutex> lock(m_Lock);
    std::uint64_t seen = 0;
    for (;;) {
        m_Wake.wait(lock, [&] { return m_Stopping || m_Round != seen; });
        if (m_Stopping) return;
        seen = m_Round;
        Take(lock);
    }
}

}  // namespace nalodec
