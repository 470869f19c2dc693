// Every command answers --help with its options, on stdout, with success.
#include <gtest/gtest.h>

#include "NaloVersion.h"
#include "tests/tools/ProcessRunner.h"

namespace {

// Runs the tool as a separate process with a help or version option and checks that it succeeds,
// leaves stderr empty and prints the expected text. A case pairs a command line with pieces of
// text, and one test body serves the whole table, so a new option needs only a new string in its
// command's case. Help is matched by pieces, which leaves its layout free to change around them,
// while the version line must match in full.
struct HelpCase {
    // Becomes part of the test's name through the generator below, so it must be unique in the
    // suite and hold only letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> mentions;
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class NalodecHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(NalodecHelp, ListsTheOptions) {
    const HelpCase& c = GetParam();
    const tooltest::ProcessResult run = tooltest::RunNalodec(c.arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The pieces may stand in any order, and EXPECT rather than ASSERT lets one run report each
    // piece that is missing.
    for (const std::string& mention : c.mentions)
        EXPECT_NE(run.out.find(mention), std::string::npos) << mention << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NalodecHelp,
    ::testing::Values(
        HelpCase{"Tool",
                 {"--help"},
                 {"usage: nalodec COMMAND", "info FILE...", "decode FILE... [-o OUT]", "encode IN -o OUT"}},
        HelpCase{"Info",
                 {"info", "--help"},
                 {"usage: nalodec info FILE...", "--json", "--loops N", "-j, --jobs N", "--help"}},
        // The default fade with --loops is stated.
        HelpCase{"Decode",
                 {"decode", "-h"},
                 {"usage: nalodec decode FILE... [-o OUT]", "-o, --output OUT", "--output-dir DIR", "--loops N",
                  "fades out over 10 s unless --fade", "--loop-count N", "--ignore-loop", "--force-loop", "--fade TIME",
                  "--fade-delay TIME", "--duration SECONDS", "-y, --overwrite", "--allow-truncated", "-j, --jobs N"}},
        // --help wins over everything else on the line.
        HelpCase{"EncodeAmongOtherOptions",
                 {"encode", "in.wav", "--codec", "pcm16", "--help"},
                 {"usage: nalodec encode IN -o OUT", "--kind KIND", "--codec CODEC", "--frames-per-block N",
                  "--loop-start BLOCK|TIME", "-y, --overwrite"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same version as the modules' version resources and the release's name.
TEST(NalodecVersion, PrintsTheProjectVersion) {
    const tooltest::ProcessResult run = tooltest::RunNalodec({"--version"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, std::string("nalodec ") + NALO_VERSION_TEXT + "\n");
}

}  // namespace
