// Independent jobs on a few threads at once.
#pragma once

#include <cstddef>
#include <functional>

namespace nalodec {

// The number of threads the machine runs at once; at least 1.
unsigned CoreCount();

// Calls job(0) ... job(count - 1), each once, on up to workers threads, and returns when
// all are done. job must not throw.
void RunJobs(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job);

}  // namespace nalodec
