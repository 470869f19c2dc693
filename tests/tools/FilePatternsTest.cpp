// Wildcards in FILE arguments: the matching the tool does itself on Windows, checked on
// every system, and the tool run there with patterns as a Command Prompt passes them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/SoundFixtures.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tools/platform/FilePatterns.h"

namespace {

struct MatchCase {
    const char* name;
    const char* pattern;
    bool matches;
};

TEST(FilePatterns, MatchLikeTheWindowsFileSystemWithoutShortNames) {
    const MatchCase cases[] = {
        {"theme.sew", "*.sew", true},
        {"THEME.SEW", "*.sew", true},      // either case
        {"theme.sewave", "*.sew", false},  // what a short 8.3 name would let through
        {"theme.sew.bak", "*.sew", false},
        {".sew", "*.sew", true},  // a star stands for no characters too
        {"a.bgm", "?.bgm", true},
        {"ab.bgm", "?.bgm", false},
        {"é.bgm", "?.bgm", true},               // ? is one character, not one byte
        {"Überfahrt.sew", "über*.sew", false},  // letters beyond ASCII match exactly
        {"Überfahrt.sew", "Über*", true},
        {"track 01 (loop).sew", "track*(loop).sew", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*c", false},  // no blow-up
        {"abc", "a*b*c*", true},
        {"abc", "abc?", false},
        {"", "*", true},
        {"x", "", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(nalodec::platform::MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(FilePatterns, OnlyTheLastPartOfAPathIsAPattern) {
    EXPECT_TRUE(nalodec::platform::HasWildcard("music/*.sew"));
    EXPECT_TRUE(nalodec::platform::HasWildcard("a?.bgm"));
    EXPECT_FALSE(nalodec::platform::HasWildcard("what*/theme.sew"));
    EXPECT_FALSE(nalodec::platform::HasWildcard("theme.sew"));
}

class NalodecPatterns : public tooltest::ScratchDirectory {
protected:
    // The files "info --json" read, in the order it printed them.
    std::vector<std::string> FilesRead(const std::vector<std::string>& arguments, tooltest::ProcessResult& run) {
        std::vector<std::string> command{"info", "--json"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        run = tooltest::RunNalodec(command);
        std::vector<std::string> files;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            files.push_back(nlohmann::json::parse(line)["file"].get<std::string>());
        return files;
    }
};

TEST_F(NalodecPatterns, ExpandsWildcardsAsACommandPromptLeavesThem) {
#ifndef _WIN32
    GTEST_SKIP() << "a POSIX shell expands patterns before the tool sees them";
#endif
    const fixtures::Bytes sound = fixtures::MakeRandomFile({.blockCount = 10}, 1);
    for (const char* name : {"b.SEW", "a.sew", "c.bgm", "a.sewave", "notes.txt"}) WriteFile(name, sound);
    const std::string dir = PathOf("");
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> read;
    } cases[] = {
        {{dir + "*.sew"}, {dir + "a.sew", dir + "b.SEW"}},
        {{dir + "?.bgm", dir + "a.sew"}, {dir + "c.bgm", dir + "a.sew"}},
        {{dir + "*.s?w"}, {dir + "a.sew", dir + "b.SEW"}},
    };
    for (const Case& c : cases) {
        tooltest::ProcessResult run;
        EXPECT_EQ(FilesRead(c.arguments, run), c.read) << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }

    // A pattern that matches nothing is an error that names it, and nothing is read.
    tooltest::ProcessResult run;
    EXPECT_TRUE(FilesRead({dir + "a.sew", dir + "*.xyz"}, run).empty());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(dir + "*.xyz: no file matches this pattern"), std::string::npos) << run.err;
}

}  // namespace
