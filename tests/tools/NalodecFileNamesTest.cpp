// File names beyond ASCII reach the file system as they were typed, on every system:
// arguments, opened and written files, the same-file check and the messages all take
// them as UTF-8 (on Windows through the wide-character calls, whatever the code page).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "fixtures/SoundFixtures.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"

namespace {

namespace fs = std::filesystem;

constexpr int DONE = 0;
constexpr int FAILED = 1;
const fixtures::HeaderParams STREAM{.blockCount = 50, .loopStart = 10};
constexpr std::size_t STREAM_FRAMES = 50 * 28;

struct NameCase {
    const char* name;
    const char8_t* stem;  // of the input .sew and of each output
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

std::string Utf8(const std::u8string& text) { return {text.begin(), text.end()}; }

// Paths built from UTF-8 on both sides, never through the narrow code page of Windows.
class NalodecFileNames : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<NameCase> {
protected:
    std::string Path(const std::u8string& name) const { return Utf8((m_Root / fs::path(name)).u8string()); }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_Root)) names.insert(Utf8(entry.path().filename().u8string()));
        return names;
    }
};

TEST_P(NalodecFileNames, AreReadWrittenAndReportedAsGiven) {
    const std::u8string stem = GetParam().stem;
    const std::u8string sew = stem + u8".sew";
    const std::u8string flac = stem + u8".flac";
    const std::u8string again = stem + u8" 2.bgm";
    {
        const fixtures::Bytes bytes = fixtures::MakeRandomFile(STREAM, 5);
        std::ofstream file(m_Root / fs::path(sew), std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good());
    }

    const tooltest::ProcessResult info = tooltest::RunNalodec({"info", Path(sew)});
    EXPECT_EQ(info.exitCode, DONE) << info.err;
    EXPECT_NE(info.out.find("blocks:      50\n"), std::string::npos) << info.out;

    const tooltest::ProcessResult decode = tooltest::RunNalodec({"decode", Path(sew), "-o", Path(flac)});
    EXPECT_EQ(decode.exitCode, DONE) << decode.err;
    EXPECT_EQ(decode.out.rfind(Path(flac) + ": ", 0), 0u) << decode.out;
    EXPECT_EQ(tooltest::ReadAudio(Path(flac)).Frames(), STREAM_FRAMES);

    const tooltest::ProcessResult encode =
        tooltest::RunNalodec({"encode", Path(flac), "-o", Path(again), "--kind", "bgmstream"});
    EXPECT_EQ(encode.exitCode, DONE) << encode.err;
    EXPECT_EQ(encode.out.rfind(Path(again) + ": BGMStream", 0), 0u) << encode.out;

    // The checks before writing find these files by their names too.
    const tooltest::ProcessResult exists = tooltest::RunNalodec({"decode", Path(sew), "-o", Path(flac)});
    EXPECT_EQ(exists.exitCode, FAILED);
    EXPECT_EQ(exists.err, "nalodec: " + Path(flac) + ": already exists; give -y to replace it\n");
    const tooltest::ProcessResult itself = tooltest::RunNalodec({"encode", Path(flac), "-o", Path(flac), "-y"});
    EXPECT_EQ(itself.exitCode, FAILED);
    EXPECT_NE(itself.err.find(Path(flac) + ": is the input file"), std::string::npos) << itself.err;

    EXPECT_EQ(Names(), (std::set<std::string>{Utf8(sew), Utf8(flac), Utf8(again)}));
}

INSTANTIATE_TEST_SUITE_P(Names, NalodecFileNames,
                         ::testing::Values(NameCase{"Blanks", u8"loop theme (final mix)"},
                                           NameCase{"LatinAccents", u8"Thème für Ærøskøbing"},
                                           NameCase{"Japanese", u8"森のテーマ・ループ"},
                                           // Four UTF-8 bytes, a surrogate pair in UTF-16.
                                           NameCase{"BeyondTheBasicPlane", u8"boss \U0001F3B5 phase 2"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
