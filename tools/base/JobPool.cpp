/*
 * Runs numbered jobs on threads that draw the next index from one atomic counter, so no index is
 * handed out twice. The calling thread works too, and RunJobs joins the others before it returns.
 */
#include "tools/base/JobPool.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace nalodec {

unsigned CoreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

void RunJobs(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t index; (index = next++) < count;) job(index);
    };
    const std::size_t threads = std::min<std::size_t>(std::max(workers, 1u), count);
    if (threads <= 1) {
        work();
        return;
    }
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
}

}  // namespace nalodec
