// The ways a run could lose data, each with its exit status, its message and every file
// of the directory afterwards: no output onto an input, no existing file replaced without
// -y, links written through, modes kept, and no more output than a sound file holds.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "fixtures/SoundFixtures.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"

namespace {

namespace fs = std::filesystem;

constexpr int DONE = 0;
constexpr int FAILED = 1;
constexpr std::uint32_t FRAMES_PER_BLOCK = 28;

const fixtures::HeaderParams STREAM{.blockCount = 500, .loopStart = 123};
// A few kilobytes of sound data behind a header that claims nearly 2^32 blocks.
const fixtures::HeaderParams FORGED{.blockCount = 0xFFFFFFF0u, .dataLimit = 0xFFFFFFFFu};
constexpr std::uint32_t FORGED_PRESENT_BLOCKS = 1000;

struct DataLossCase {
    const char* name;
    std::vector<std::string> arguments;  // "@name" is that file in the scratch directory
    int exitCode;
    const char* message;   // part of stderr; "" for none at all
    const char* written;   // the one file whose content changes or appears; null for none
    std::size_t frames;    // audio frames in it, when it is a decoded file
    unsigned writtenMode;  // its permission bits
    bool unprivileged;     // run as an ordinary user, for whom permissions hold
    int messageLines = 1;  // lines on stderr when there is a message
    bool linked = false;   // needs symbolic links
    // Shell words run in the directory before the tool, such as "cat /dev/zero |" to
    // give it a standard input; POSIX only.
    const char* before = nullptr;
};

// Windows keeps no POSIX modes: every file the tool writes there is a writable one.
fs::perms ModeOnThisSystem(unsigned posixMode) {
#ifdef _WIN32
    (void)posixMode;
    return fs::perms(0666);
#else
    return fs::perms(posixMode);
#endif
}

void PrintTo(const DataLossCase& c, std::ostream* os) { *os << c.name; }

// What a path is: a file's bytes and mode, a link's target, or a directory.
struct Entry {
    fs::file_type type;
    std::string content;  // a file's bytes, a link's target
    fs::perms permissions;
    bool operator==(const Entry&) const = default;
};

class NalodecDataLoss : public tooltest::ScratchDirectory, public ::testing::WithParamInterface<DataLossCase> {
protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
#ifndef _WIN32
        umask(022);  // the modes new outputs get
#endif
        const fixtures::Bytes stream = fixtures::MakeRandomFile(STREAM, 21);
        WriteFile("in.sew", stream);
        WriteFile("game.wav", stream);  // a sound file under an audio file's name
        fs::create_hard_link(PathOf("game.wav"), PathOf("hard.wav"));

        fixtures::Bytes cut = stream;
        cut.resize(48 + 100 * 30 + 17);  // 100 whole blocks of 30 bytes and part of one
        WriteFile("cut.sew", cut);
        WriteFile("forged.sew",
                  fixtures::MakeFile(FORGED, fixtures::MakeRandomBlocks(FORGED, FORGED_PRESENT_BLOCKS, 3)));

        ASSERT_TRUE(tooltest::WriteAudio(PathOf("song.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000,
                                         std::vector<double>(800, 0.25)));
        WriteText("old.wav", "an earlier output, to keep\n");
        fs::permissions(PathOf("old.wav"), fs::perms(0640));
        WriteText("old.sew", "an earlier output, to keep\n");

        fs::create_directory(PathOf("dest"));
        WriteText("dest/real.wav", "the file the link names\n");
        fs::permissions(PathOf("dest/real.wav"), fs::perms(0600));
        // Windows makes symbolic links only for some users, and Wine not at all.
        std::error_code noLinks;
        fs::create_symlink("game.wav", PathOf("tolink.wav"), noLinks);
        if (!noLinks) fs::create_symlink("dest/real.wav", PathOf("link.wav"), noLinks);
        if (!noLinks) fs::create_symlink("dest/new.wav", PathOf("dangling.wav"), noLinks);

        // A directory to walk with a link back to itself, and a pipe under a sound file's name.
        fs::create_directory(PathOf("walk"));
        WriteFile("walk/in.sew", stream);
        if (!noLinks) fs::create_directory_symlink(".", PathOf("walk/loop"), noLinks);
#ifndef _WIN32
        ASSERT_EQ(mkfifo(PathOf("walk/pipe.sew").c_str(), 0644), 0);
#endif
        // Two inputs whose outputs meet in one directory, by its name and by a link to it.
        fs::create_directory(PathOf("two"));
        WriteFile("two/x.sew", stream);
        WriteFile("two/x.bgm", stream);
        fs::create_directory(PathOf("o_sew"));
        if (!noLinks) fs::create_directory_symlink("o_sew", PathOf("o_bgm"), noLinks);
        if (noLinks) m_NoLinks = noLinks.message();

        fs::create_directory(PathOf("ro"));
        fs::permissions(PathOf("ro"), fs::perms(0555));
        // The ordinary user of the unprivileged runs reads the inputs and enters the tree.
        fs::permissions(m_Root, fs::perms(0755));
    }

    std::map<std::string, Entry> Snapshot() const {
        std::map<std::string, Entry> entries;
        for (const auto& item : fs::recursive_directory_iterator(m_Root)) {
            const fs::file_status status = item.symlink_status();
            Entry entry{status.type(), {}, status.permissions()};
            if (status.type() == fs::file_type::symlink) {
                entry.content = fs::read_symlink(item.path()).string();
                entry.permissions = fs::perms::none;
            } else if (status.type() == fs::file_type::regular) {
                std::ifstream file(item.path(), std::ios::binary);
                entry.content.assign(std::istreambuf_iterator<char>(file), {});
            }
            entries[item.path().lexically_relative(m_Root).string()] = entry;
        }
        return entries;
    }

    // Root passes every permission check, so such runs drop to the user "nobody".
    tooltest::ProcessResult Run(const DataLossCase& c) const {
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments)
            arguments.push_back(!argument.empty() && argument[0] == '@' ? PathOf(argument.substr(1)) : argument);
#ifndef _WIN32
        if (c.unprivileged && geteuid() == 0) {
            arguments.insert(arguments.begin(),
                             {"--reuid=65534", "--regid=65534", "--clear-groups", tooltest::NalodecPath()});
            return tooltest::RunProcess("/usr/bin/setpriv", arguments);
        }
#endif
        if (c.before != nullptr) {
            arguments.insert(arguments.begin(), {"-c", "cd '" + m_Root.string() + "' && " + c.before + " \"$0\" \"$@\"",
                                                 tooltest::NalodecPath()});
            return tooltest::RunProcess("/bin/sh", arguments, std::chrono::seconds(30));
        }
        return tooltest::RunNalodec(arguments);
    }

    std::string m_NoLinks;  // why no symbolic links could be made; empty when they were
};

TEST_P(NalodecDataLoss, ExitsSaysAndLeavesTheFilesAsItShould) {
    const DataLossCase& c = GetParam();
#ifdef _WIN32
    if (c.unprivileged) GTEST_SKIP() << "needs a run as the user nobody, whom Windows does not have";
#endif
    if (c.linked && !m_NoLinks.empty()) GTEST_SKIP() << "needs symbolic links: " << m_NoLinks;
#ifdef _WIN32
    if (c.before != nullptr) GTEST_SKIP() << "needs a POSIX shell, pipes and /dev/zero";
#endif
    const std::map<std::string, Entry> before = Snapshot();

    const tooltest::ProcessResult run = Run(c);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (*c.message == '\0') {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.messageLines) << run.err;
    }

    std::map<std::string, Entry> after = Snapshot();
    if (c.written != nullptr) {
        ASSERT_EQ(after.count(c.written), 1u) << c.written;
        const Entry& written = after.at(c.written);
        EXPECT_EQ(written.type, fs::file_type::regular);
        EXPECT_EQ(written.permissions, ModeOnThisSystem(c.writtenMode));
        if (before.count(c.written) != 0) {
            EXPECT_NE(written.content, before.at(c.written).content);
        }
        if (c.frames != 0) {
            EXPECT_EQ(tooltest::ReadAudio(PathOf(c.written)).Frames(), c.frames);
        }
        after.erase(c.written);
    }
    std::map<std::string, Entry> untouched = before;
    if (c.written != nullptr) untouched.erase(c.written);
    EXPECT_TRUE(after == untouched) << "files other than the output changed";
}

constexpr std::size_t WHOLE_STREAM = 500 * FRAMES_PER_BLOCK;

INSTANTIATE_TEST_SUITE_P(
    Cases, NalodecDataLoss,
    ::testing::Values(
        DataLossCase{"DecodeOntoItsInput",
                     {"decode", "@game.wav", "-o", "@game.wav", "-y"},
                     FAILED,
                     "game.wav: is the input file",
                     nullptr,
                     0,
                     0,
                     false},
        DataLossCase{"DecodeOntoItsInputByAnotherPath",
                     {"decode", "@game.wav", "-o", "@dest/../game.wav", "-y"},
                     FAILED,
                     "is the input file",
                     nullptr,
                     0,
                     0,
                     false},
        DataLossCase{"DecodeOntoAHardLinkOfItsInput",
                     {"decode", "@game.wav", "-o", "@hard.wav", "-y"},
                     FAILED,
                     "hard.wav: is the input file",
                     nullptr,
                     0,
                     0,
                     false},
        DataLossCase{"DecodeOntoALinkToItsInput",
                     {"decode", "@game.wav", "-o", "@tolink.wav", "-y"},
                     FAILED,
                     "tolink.wav: is the input file",
                     nullptr,
                     0,
                     0,
                     false,
                     1,
                     true},
        DataLossCase{"EncodeOntoItsInput",
                     {"encode", "@song.wav", "-o", "@song.wav", "--overwrite"},
                     FAILED,
                     "song.wav: is the input file",
                     nullptr,
                     0,
                     0,
                     false},
        DataLossCase{"DecodeOverAnExistingFile",
                     {"decode", "@in.sew", "-o", "@old.wav"},
                     FAILED,
                     "old.wav: already exists; give -y to replace it",
                     nullptr,
                     0,
                     0,
                     false},
        DataLossCase{"DecodeWithYReplacesAndKeepsTheMode",
                     {"decode", "@in.sew", "-o", "@old.wav", "-y"},
                     DONE,
                     "",
                     "old.wav",
                     WHOLE_STREAM,
                     0640,
                     false},
        DataLossCase{"EncodeOverAnExistingFile",
                     {"encode", "@song.wav", "-o", "@old.sew"},
                     FAILED,
                     "old.sew: already exists; give -y to replace it",
                     nullptr,
                     0,
                     0,
                     false},
        DataLossCase{"EncodeWithOverwriteReplaces",
                     {"encode", "@song.wav", "-o", "@old.sew", "--overwrite"},
                     DONE,
                     "",
                     "old.sew",
                     0,
                     0644,
                     false},
        DataLossCase{"DecodeOntoALinkWithoutY",
                     {"decode", "@in.sew", "-o", "@link.wav"},
                     FAILED,
                     "link.wav: already exists",
                     nullptr,
                     0,
                     0,
                     false,
                     1,
                     true},
        DataLossCase{"DecodeWritesThroughALink",
                     {"decode", "@in.sew", "-o", "@link.wav", "-y"},
                     DONE,
                     "",
                     "dest/real.wav",
                     WHOLE_STREAM,
                     0600,
                     false,
                     1,
                     true},
        DataLossCase{"DecodeThroughADanglingLinkMakesItsFile",
                     {"decode", "@in.sew", "-o", "@dangling.wav"},
                     DONE,
                     "",
                     "dest/new.wav",
                     WHOLE_STREAM,
                     0644,
                     false,
                     1,
                     true},
        DataLossCase{"DecodeIntoAReadOnlyDirectory",
                     {"decode", "@in.sew", "-o", "@ro/out.wav"},
                     FAILED,
                     "ro/out.wav: cannot create (Permission denied)",
                     nullptr,
                     0,
                     0,
                     true},
        DataLossCase{"DecodeIntoAnOutputDirectoryItCannotMake",
                     {"decode", "@in.sew", "--output-dir", "@ro/sub"},
                     FAILED,
                     "ro/sub: cannot make the directory (Permission denied)",
                     nullptr,
                     0,
                     0,
                     true},
        // Each real directory once: no output per pass round the link, none onto itself.
        DataLossCase{"DecodeWalkLeavesOutLinkedDirectoriesAndPipes",
                     {"decode", "-r", "@walk", "-y"},
                     DONE,
                     "skipped: a link to a directory, not followed",
                     "walk/in.wav",
                     WHOLE_STREAM,
                     0644,
                     false,
                     2,
                     true},
        DataLossCase{"DecodeOfTwoInputsOntoOneFileThroughALinkedDirectory",
                     {"decode", "@two/x.bgm", "@two/x.sew", "-o", "@o_{ext}/{name}.wav", "-y"},
                     FAILED,
                     "o_sew/x.wav: is also the output of",
                     "o_sew/x.wav",
                     WHOLE_STREAM,
                     0644,
                     false,
                     2,
                     true},
        // Standard input and named pipes: the header first, refused at once when it is not
        // ours, and no further than the sound data it declares.
        DataLossCase{"InfoOfEndlessZerosOnStandardInput",
                     {"info", "-"},
                     FAILED,
                     "standard input: not a SeWave or BGMStream file",
                     nullptr,
                     0,
                     0,
                     false,
                     1,
                     false,
                     "cat /dev/zero |"},
        DataLossCase{"DecodeOfAStreamWithEndlessBytesAfterIt",
                     {"decode", "-", "-o", "@piped.wav"},
                     DONE,
                     "",
                     "piped.wav",
                     WHOLE_STREAM,
                     0644,
                     false,
                     1,
                     false,
                     "cat in.sew /dev/zero |"},
        DataLossCase{"DecodeOfANamedPipe",
                     {"decode", "@walk/pipe.sew", "-o", "@piped.wav"},
                     DONE,
                     "",
                     "piped.wav",
                     WHOLE_STREAM,
                     0644,
                     false,
                     1,
                     false,
                     "cat in.sew > walk/pipe.sew &"},
        DataLossCase{"DecodeOfATruncatedFile",
                     {"decode", "@cut.sew", "-o", "@out.wav"},
                     FAILED,
                     "cut.sew: sound data cut off: the header claims 500 blocks, the file holds 100; "
                     "give --allow-truncated to decode those",
                     nullptr,
                     0,
                     0,
                     false},
        DataLossCase{"DecodeOfATruncatedFileAllowed",
                     {"decode", "@cut.sew", "-o", "@out.wav", "--allow-truncated"},
                     DONE,
                     "cut.sew: sound data cut off: the header claims 500 blocks, the file holds 100; decoding those",
                     "out.wav",
                     100 * FRAMES_PER_BLOCK,
                     0644,
                     false},
        DataLossCase{"DecodeOfAForgedBlockCount",
                     {"decode", "@forged.sew", "-o", "@out.wav"},
                     FAILED,
                     "forged.sew: sound data cut off: the header claims 4294967280 blocks, the file holds 1000",
                     nullptr,
                     0,
                     0,
                     false},
        // The loop count would repeat the missing blocks too: only those present play. The
        // second line says that the whole stream repeats, as there is no loop point.
        DataLossCase{"DecodeOfAForgedBlockCountAllowed",
                     {"decode", "@forged.sew", "-o", "@out.wav", "--allow-truncated", "--loop-count", "1"},
                     DONE,
                     "the file holds 1000; decoding those",
                     "out.wav",
                     2 * FORGED_PRESENT_BLOCKS* FRAMES_PER_BLOCK,
                     0644,
                     false,
                     2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
