// A sound file arriving as a stream: header first, refused at once when not ours, read no
// further than the sound data it declares, and beyond a memory budget kept in a
// temporary file, with the same bytes at every position either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fixtures/SoundFixtures.h"
#include "tools/base/ToolError.h"
#include "tools/input/SoundStream.h"

namespace {

constexpr std::size_t BLOCKS = 200;
constexpr std::size_t BLOCK_BYTES = 30;  // two channels of ADPCM
constexpr std::size_t FILE_BYTES = 48 + BLOCKS * BLOCK_BYTES;

struct StreamCase {
    const char* name;
    std::size_t extraBytes;    // after the declared sound data: not ours, left unread
    std::size_t cutTo;         // the stream ends here; 0 for not at all
    std::size_t memoryBudget;  // above it the stream goes into a temporary file
    std::size_t expectedSize;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class SoundStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(SoundStream, HoldsTheDeclaredBytesAndReadsNoFurther) {
    const StreamCase& c = GetParam();
    fixtures::Bytes stream = fixtures::MakeRandomFile({.blockCount = BLOCKS}, 9);
    ASSERT_EQ(stream.size(), FILE_BYTES);
    stream.resize(stream.size() + c.extraBytes, 0x5A);
    if (c.cutTo != 0) stream.resize(c.cutTo);

    std::size_t at = 0;
    const auto read = [&](void* buffer, std::size_t wanted) -> long long {
        const std::size_t count = std::min({wanted, stream.size() - at, std::size_t{1000}});
        std::copy_n(stream.data() + at, count, static_cast<std::uint8_t*>(buffer));
        at += count;
        return static_cast<long long>(count);
    };
    const std::unique_ptr<nalodec::ByteSource> source = nalodec::ReadSoundStream(read, "piped", c.memoryBudget);

    EXPECT_EQ(source->Size(), c.expectedSize);
    EXPECT_EQ(at, c.expectedSize) << "bytes taken from the stream";
    std::vector<std::uint8_t> held(c.expectedSize);
    ASSERT_EQ(source->SyncRead(0, static_cast<std::int32_t>(held.size()), held.data()), engine::RESULT_OK);
    EXPECT_TRUE(std::equal(held.begin(), held.end(), stream.begin()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundStream,
                         ::testing::Values(StreamCase{"InMemory", 0, 0, nalodec::STREAM_MEMORY_BUDGET, FILE_BYTES},
                                           StreamCase{"InATemporaryFile", 0, 0, 1024, FILE_BYTES},
                                           StreamCase{"JustOverTheBudget", 0, 0, FILE_BYTES - 1, FILE_BYTES},
                                           StreamCase{"TrailingBytesLeftUnread", 100000, 0,
                                                      nalodec::STREAM_MEMORY_BUDGET, FILE_BYTES},
                                           StreamCase{"TrailingBytesLeftUnreadFromAFile", 100000, 0, 1024, FILE_BYTES},
                                           StreamCase{"CutOffInMemory", 0, 48 + 100 * BLOCK_BYTES + 7,
                                                      nalodec::STREAM_MEMORY_BUDGET, 48 + 100 * BLOCK_BYTES + 7},
                                           StreamCase{"CutOffInATemporaryFile", 0, 48 + 100 * BLOCK_BYTES + 7, 1024,
                                                      48 + 100 * BLOCK_BYTES + 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// What is not ours is refused after its header, however much more the stream would give.
TEST(SoundStreamRefusal, StopsAfterTheHeader) {
    struct Case {
        const char* name;
        fixtures::Bytes start;
        const char* message;
    };
    fixtures::Bytes noBlocks = fixtures::MakeHeader({.blockCount = 0});
    const Case cases[] = {
        {"zeros", fixtures::Bytes(48, 0), "piped: not a SeWave or BGMStream file"},
        {"no blocks", noBlocks, "piped: SeWave header refused: no blocks"},
    };
    for (const Case& c : cases) {
        std::size_t at = 0;
        const auto endless = [&](void* buffer, std::size_t wanted) -> long long {
            for (std::size_t i = 0; i < wanted; ++i, ++at)
                static_cast<std::uint8_t*>(buffer)[i] = at < c.start.size() ? c.start[at] : 0;
            return static_cast<long long>(wanted);
        };
        try {
            nalodec::ReadSoundStream(endless, "piped");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const nalodec::ToolError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
        EXPECT_EQ(at, 48u) << c.name << ": bytes taken from the stream";
    }
}

}  // namespace
