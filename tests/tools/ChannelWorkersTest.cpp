// The encoder's kept threads: every job of a round runs once, no more at once than the
// helpers and the caller, a failure comes back to the caller without stopping the round's
// other jobs, and the threads serve round after round; each round under a deadline, so
// that a lost wake-up fails instead of hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/encoder/ChannelWorkers.h"
#include "winsupport/Watchdog.h"

namespace {

constexpr auto ROUND_DEADLINE = std::chrono::seconds(20);

struct Shape {
    unsigned helpers;
    unsigned jobs;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.helpers << "_helpers_" << s.jobs << "_jobs"; }

class WorkerRounds : public ::testing::TestWithParam<Shape> {};

TEST_P(WorkerRounds, EveryJobOnceAndNoMoreAtOnceThanAllowed) {
    const Shape& shape = GetParam();
    nalodec::ChannelWorkers workers(shape.helpers);
    // The counters start at zero and are never reset between rounds. The vector gets its full size
    // here because atomics cannot be moved, as growing it would require.
    std::vector<std::atomic<unsigned>> calls(shape.jobs);
    std::atomic<unsigned> running{0};
    std::atomic<unsigned> mostRunning{0};
    constexpr unsigned ROUNDS = 300;
    for (unsigned round = 0; round < ROUNDS; ++round) {
        // Made anew in each pass, so that the deadline covers one round and not all 300 together.
        winsupport::Watchdog watchdog("ChannelWorkers::Run", ROUND_DEADLINE);
        workers.Run(shape.jobs, [&](unsigned job) {
            // fetch_add returns the count before this job, so the 1 adds the job itself.
            const unsigned now = running.fetch_add(1) + 1;
            unsigned most = mostRunning.load();
            // Raises the maximum without a lock. A failed exchange loads the present value into
            // most: with now 3 and most 2, if another job has meanwhile stored 4, the loop ends
            // and 4 stands.
            while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
            }
            // Holds the jobs of rounds 0, 50, 100 and so on long enough to overlap; without it
            // they could finish too quickly for mostRunning to show too many at once.
            if (round % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            calls[job].fetch_add(1);
            running.fetch_sub(1);
        });
        // Exact after every round, so a job left out or run twice shows in the round where it
        // happened.
        for (unsigned job = 0; job < shape.jobs; ++job) ASSERT_EQ(calls[job].load(), round + 1) << "job " << job;
    }
    // An upper bound only, as fewer may overlap. With no helpers it is 1: the caller runs the jobs
    // one after another.
    EXPECT_LE(mostRunning.load(), shape.helpers + 1);
}

// Covers no helpers at all, more helpers than jobs, and more jobs than threads, as with 1 helper
// and 6 jobs.
INSTANTIATE_TEST_SUITE_P(HelpersAndJobs, WorkerRounds,
                         ::testing::Values(Shape{0, 1}, Shape{0, 3}, Shape{2, 1}, Shape{2, 3}, Shape{5, 6}, Shape{5, 2},
                                           Shape{1, 6}),
                         [](const auto& info) {
                             return std::to_string(info.param.helpers) + "_helpers_" + std::to_string(info.param.jobs) +
                                    "_jobs";
                         });

TEST(WorkerFailure, ComesBackToTheCallerAndTheWorkersServeOn) {
    nalodec::ChannelWorkers workers(3);
    std::vector<std::atomic<unsigned>> calls(4);
    {
        winsupport::Watchdog watchdog("ChannelWorkers::Run, a job failing", ROUND_DEADLINE);
        EXPECT_THROW(workers.Run(4,
                                 [&](unsigned job) {
                                     // Counted before the throw, so that the failing job also
                                     // shows one call below.
                                     calls[job].fetch_add(1);
                                     if (job == 2) throw std::runtime_error("job 2 failed");
                                 }),
                     std::runtime_error);
    }
    for (unsigned job = 0; job < 4; ++job) EXPECT_EQ(calls[job].load(), 1u) << "job " << job;
    winsupport::Watchdog watchdog("ChannelWorkers::Run after a failure", ROUND_DEADLINE);
    // The same workers again, now with no job throwing: each count goes from 1 to 2, and an
    // exception kept from the failed round would come out here.
    workers.Run(4, [&](unsigned job) { calls[job].fetch_add(1); });
    for (unsigned job = 0; job < 4; ++job) EXPECT_EQ(calls[job].load(), 2u) << "job " << job;
}

}  // namespace
