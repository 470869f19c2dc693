// A few threads kept for an encoder's life that search its channels side by side, so that
// each piece of a stream does not pay for starting threads of its own: five cost about
// 0.15 ms to start and join on Linux and 2.3 ms under Wine, twice the search of a gathered
// piece of six channels at fast effort there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nalodec {

class ChannelWorkers {
public:
    // helpers: the threads that work beside the caller's; they start at the first Run
    // that has work for them.
    explicit ChannelWorkers(unsigned helpers);
    ~ChannelWorkers();
    ChannelWorkers(const ChannelWorkers&) = delete;
    ChannelWorkers& operator=(const ChannelWorkers&) = delete;

    // Calls job(i) once for each i below count, on the caller's thread and the helpers, and
    // returns when every call has; then rethrows the first exception one of them threw.
    void Run(unsigned count, const std::function<void(unsigned)>& job);

private:
    void Serve();
    void Take(std::unique_lock<std::mutex>& lock);

    unsigned m_Helpers;
    std::mutex m_Lock;
    std::condition_variable m_Wake;  // a new round, or the end
    std::condition_variable m_Done;  // the round's last call returned
    const std::function<void(unsigned)>* m_Job = nullptr;
    unsigned m_Count = 0;
    unsigned m_Next = 0;
    unsigned m_Finished = 0;
    std::uint64_t m_Round = 0;
    bool m_Stopping = false;
    std::exception_ptr m_Failure;
    std::vector<std::thread> m_Threads;
};

}  // namespace nalodec
