// The writer thread behind the decoder: every byte reaches the consumer once and in
// order, and a consumer's failure reaches the producer instead of a hang.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "tools/ToolError.h"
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

}  // namespace
