// The writer thread behind the decoder: every byte reaches the consumer once and in
// order, a consumer's failure reaches the producer instead of a hang, and outputs written
// one after another and side by side hold no more buffers than they use at once.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/base/ToolError.h"
#include "tools/output/WriteBehind.h"

namespace {

TEST(WriteBehind, HandsOnEveryByteInOrder) {
    constexpr std::size_t BUFFER = 64;
    std::vector<std::uint8_t> consumed;
    std::size_t largestHandedOn = 0;
    std::vector<std::uint8_t> produced;
    {
        nalodec::WriteBehind pipeline(BUFFER, 2, [&](std::span<const std::uint8_t> bytes) {
            largestHandedOn = std::max(largestHandedOn, bytes.size());
            consumed.insert(consumed.end(), bytes.begin(), bytes.end());
        });
        std::mt19937 random(5);
        for (int round = 0; round < 2000; ++round) {
            const std::size_t room = 1 + random() % BUFFER;
            std::uint8_t* bytes = pipeline.Reserve(room);
            const std::size_t filled = random() % (room + 1);  // also none of it
            for (std::size_t i = 0; i < filled; ++i) {
                bytes[i] = static_cast<std::uint8_t>(produced.size());
                produced.push_back(bytes[i]);
            }
            pipeline.Commit(filled);
        }
        pipeline.Finish();
    }
    EXPECT_EQ(consumed, produced);
    EXPECT_LE(largestHandedOn, BUFFER);
}

TEST(WriteBehind, PassesTheConsumersFailureToTheProducer) {
    int calls = 0;
    nalodec::WriteBehind pipeline(16, 2, [&](std::span<const std::uint8_t>) {
        if (++calls == 3) throw nalodec::ToolError("out.wav: cannot write (No space left on device)");
    });
    const auto produceForever = [&] {
        for (;;) {
            pipeline.Reserve(16);
            pipeline.Commit(16);
        }
    };
    EXPECT_THROW(produceForever(), nalodec::ToolError);
    EXPECT_EQ(calls, 3);
    try {
        pipeline.Finish();
        FAIL() << "Finish after a failure returned";
    } catch (const nalodec::ToolError& error) {
        EXPECT_STREQ(error.what(), "out.wav: cannot write (No space left on device)");
    }
}

TEST(WriteBehind, ReservingMoreThanABufferIsRefused) {
    nalodec::WriteBehind pipeline(16, 2, [](std::span<const std::uint8_t>) {});
    EXPECT_THROW(pipeline.Reserve(17), std::logic_error);
    pipeline.Reserve(16);
    EXPECT_THROW(pipeline.Commit(17), std::logic_error);
}

// An output given up (the decoding failed) ends without waiting for what is queued.
TEST(WriteBehind, EndsWithoutFinishWhileTheConsumerLags) {
    int calls = 0;
    {
        nalodec::WriteBehind pipeline(8, 3, [&](std::span<const std::uint8_t>) { ++calls; });
        for (int i = 0; i < 3; ++i) {
            pipeline.Reserve(8);
            pipeline.Commit(8);
        }
    }
    EXPECT_LE(calls, 2);
}

// Four threads each write 25 outputs in turn, as a batch's workers do: the free list ends
// with the 4 x 3 buffers the threads held at once, not one set per output, and every output
// still gets its own bytes.
TEST(WriteBehind, OutputsInTurnReuseTheSameBuffers) {
    constexpr std::size_t BUFFER = 3 * 64 * 1024 - 5;  // a size no other test uses
    constexpr int THREADS = 4;
    constexpr int OUTPUTS = 25;
    constexpr std::size_t BUFFERS = 3;
    const std::size_t waitingBefore = nalodec::ReusedBuffersWaiting();
    std::vector<int> wrong(THREADS, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            for (int output = 0; output < OUTPUTS; ++output) {
                const auto mark = static_cast<std::uint8_t>(t * OUTPUTS + output);
                std::size_t seen = 0;
                nalodec::WriteBehind pipeline(BUFFER, BUFFERS, [&](std::span<const std::uint8_t> bytes) {
                    for (std::uint8_t b : bytes) wrong[t] += b != mark;
                    seen += bytes.size();
                });
                for (int round = 0; round < 5; ++round) {
                    std::uint8_t* bytes = pipeline.Reserve(BUFFER);
                    std::fill(bytes, bytes + BUFFER - 1, mark);
                    pipeline.Commit(BUFFER - 1);
                }
                pipeline.Finish();
                wrong[t] += seen != 5 * (BUFFER - 1);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(wrong, std::vector<int>(THREADS, 0));
    EXPECT_LE(nalodec::ReusedBuffersWaiting(), waitingBefore + THREADS * BUFFERS);
    EXPECT_GE(nalodec::ReusedBuffersWaiting(), waitingBefore + BUFFERS);
}

}  // namespace
