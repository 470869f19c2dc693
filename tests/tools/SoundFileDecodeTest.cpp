// A file cut short by someone else while the tool reads it: the decode fails, or with
// --allow-truncated keeps what it decoded before and says so; never zeros passed off as
// sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/SoundFixtures.h"
#include "tools/base/ToolError.h"
#include "tools/decode/SoundFileDecode.h"
#include "tools/input/FileReader.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t FRAMES_PER_BLOCK = 28;
constexpr std::size_t BLOCKS = 500;
// 50 * 28 = 1400 frames, the most the sink lets the decoder reserve at once.
constexpr std::size_t BUFFER_FRAMES = 50 * FRAMES_PER_BLOCK;

// Keeps count of what it was given, in buffers of 50 blocks.
class CountingSink final : public nalodec::FrameSink {
public:
    // The decoder owns the sink, so the results go into variables of the test, which must outlive
    // it.
    CountingSink(std::size_t& frames, bool& finished) : m_Frames(frames), m_Finished(finished) {}
    std::uint8_t* Reserve(std::size_t frames) override {
        // Four bytes a frame: two channels of 16-bit samples. The pointer given out holds only
        // until the next Reserve, which may move the buffer.
        m_Buffer.resize(frames * 4);
        return m_Buffer.data();
    }
    void Commit(std::size_t frames) override { m_Frames += frames; }
    std::size_t MaxReserveFrames() const override { return BUFFER_FRAMES; }
    void Finish() override { m_Finished = true; }

private:
    std::vector<std::uint8_t> m_Buffer;
    std::size_t& m_Frames;
    bool& m_Finished;
};

struct ChangedCase {
    const char* name;
    bool allowTruncated;
    bool fails;
    const char* said;  // in the failure, or in the warnings
};

void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }

class FileChangedWhileRead : public ::testing::TestWithParam<ChangedCase> {
protected:
    void SetUp() override {
        // The case name in the path keeps the two cases from writing to the same file.
        m_Path = fs::temp_directory_path() /
                 ("nalodec-changed-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  GetParam().name + ".sew");
        const fixtures::Bytes file = fixtures::MakeRandomFile({.blockCount = BLOCKS}, 5);
        // The temporary stream is closed at the end of this statement, so all bytes are on disk
        // before a reader opens the file.
        std::ofstream(m_Path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
        // Kept for the cut, which leaves the header and half of the sound data: of 500 blocks at
        // 30 bytes, 15000 bytes, 7500 stay, or 250 blocks.
        m_Size = file.size();
    }
    void TearDown() override { fs::remove(m_Path); }

    fs::path m_Path;
    std::uintmax_t m_Size = 0;
};

TEST_P(FileChangedWhileRead, FailsOrKeepsWhatWasDecodedAndSaysSo) {
    const ChangedCase& c = GetParam();
    nalodec::FileReader reader(m_Path.string());
    // Cut after the reader took the file's size, as another program would.
    fs::resize_file(m_Path, 48 + (m_Size - 48) / 2);

    std::size_t frames = 0;
    bool finished = false;
    std::ostringstream warnings;
    // The stream's properties are of no interest here; whatever they are, the sink counts into the
    // same two variables.
    const auto open = [&](unsigned, std::uint32_t, std::optional<std::uint64_t>, std::optional<nalodec::KeptLoop>) {
        return std::make_unique<CountingSink>(frames, finished);
    };
    // Stays empty when nothing is thrown, which is how the checks below tell success from failure.
    std::string failure;
    try {
        nalodec::DecodeSoundFileInto(reader, "cut.sew", {}, c.allowTruncated, open, warnings, 1);
    } catch (const nalodec::ToolError& error) {
        failure = error.what();
    }
    EXPECT_EQ(!failure.empty(), c.fails) << failure;
    // A refusal has to explain itself in the exception, a shortened decode in the warnings; both
    // are printed on a mismatch.
    EXPECT_NE((c.fails ? failure : warnings.str()).find(c.said), std::string::npos) << failure << warnings.str();
    // Finish marks an output as complete, so it must not be reached when the decode fails.
    EXPECT_EQ(finished, !c.fails);
    if (!c.fails) {
        EXPECT_GT(frames, 0u);
        // The whole file would give 500 * 28 = 14000 frames; reaching that would mean the missing
        // part was filled in.
        EXPECT_LT(frames, BLOCKS * FRAMES_PER_BLOCK);
        EXPECT_EQ(frames % BUFFER_FRAMES, 0u) << "only whole buffers read before the cut";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileChangedWhileRead,
    ::testing::Values(ChangedCase{"Refused", false, true,
                                  "cut.sew: changed while it was read: its sound data ended early; "
                                  "give --allow-truncated"},
                      ChangedCase{"Allowed", true, false,
                                  "cut.sew: changed while it was read: its sound data ended "
                                  "early; keeping the "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
