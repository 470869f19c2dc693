// A deadline for a call that could hang: a hung call cannot be cancelled, so the test
// program reports it and stops instead of stalling the run.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace engine_test {

inline constexpr std::chrono::seconds CALL_DEADLINE{10};

template <class Body>
void RunWithDeadline(Body&& body, std::chrono::milliseconds limit = CALL_DEADLINE) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        body();
        done.set_value();
    });
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: a call did not return within %lld ms\n", static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    worker.join();
}

}  // namespace engine_test
