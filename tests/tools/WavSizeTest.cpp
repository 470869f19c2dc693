// WAV output longer than 32-bit chunk sizes can say goes into RF64: the decision at its
// limit for frame counts no test could write, and the writer on the RF64 side of it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fixtures/SoundFixtures.h"
#include "tests/tools/ProcessRunner.h"
#include "tests/tools/ScratchDirectory.h"
#include "tests/tools/ToolTestAudio.h"
#include "tools/base/ToolError.h"
#include "tools/output/AtomicOutputFile.h"
#include "tools/output/AudioFileWriter.h"
#include "tools/output/WavSize.h"

namespace {

// RIFF size = 36 + data bytes must stay at most 2^32 - 1.
constexpr std::uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - 36;

TEST(FitsPlainWav, HoldsUpToTheLastFrameWhoseSizesFit) {
    for (unsigned channels = 1; channels <= 6; ++channels) {
        const std::uint64_t largest = MAX_DATA_BYTES / (2 * channels);
        EXPECT_TRUE(nalodec::FitsPlainWav(0, channels)) << channels;
        EXPECT_TRUE(nalodec::FitsPlainWav(largest, channels)) << channels;
        EXPECT_FALSE(nalodec::FitsPlainWav(largest + 1, channels)) << channels;
        EXPECT_FALSE(nalodec::FitsPlainWav(std::uint64_t{1} << 40, channels)) << channels;
    }
    // An hour of 6 channels at 100 kHz, 4.32e9 bytes; 24 hours of stereo at 22050 Hz.
    EXPECT_FALSE(nalodec::FitsPlainWav(360000000, 6));
    EXPECT_FALSE(nalodec::FitsPlainWav(22050ull * 86400, 2));
    // The frame counts whose 32-bit byte counts would wrap to something small.
    EXPECT_FALSE(nalodec::FitsPlainWav((std::uint64_t{1} << 32) / 4 + 1, 2));
}

class AudioFileWriterPlan : public tooltest::ScratchDirectory {
protected:
    void Write(const std::string& name, std::uint64_t plannedFrames, std::size_t frames) {
        nalodec::AtomicOutputFile output(nalodec::ChooseOutputTarget(PathOf(name), {}, false));
        nalodec::AudioFileWriter writer(output, nalodec::AudioFormat::Wav, 2, 22050, plannedFrames);
        const std::vector<std::int16_t> samples(2 * frames, 1234);
        writer.WriteFrames(samples.data(), frames);
        writer.Close();
        output.Commit();
    }

    std::string Lead(const std::string& name) const {
        std::ifstream file(PathOf(name), std::ios::binary);
        std::string lead(4, '\0');
        file.read(lead.data(), 4);
        return lead;
    }
};

TEST_F(AudioFileWriterPlan, WritesRf64WhenThePlanPassesThePlainLimit) {
    Write("small.wav", 1000, 1000);
    Write("long.wav", MAX_DATA_BYTES / 4 + 1, 1000);
    EXPECT_EQ(Lead("small.wav"), "RIFF");
    EXPECT_EQ(Lead("long.wav"), "RF64");
    for (const char* name : {"small.wav", "long.wav"}) {
        const nalodec::AudioClip clip = tooltest::ReadAudio(PathOf(name));
        EXPECT_EQ(clip.Frames(), 1000u) << name;
        EXPECT_TRUE(clip.samples == std::vector<std::int16_t>(2000, 1234)) << name;
    }
}

TEST_F(AudioFileWriterPlan, RefusesFramesBeyondThePlan) {
    EXPECT_THROW(Write("over.wav", 999, 1000), nalodec::ToolError);
    EXPECT_EQ(Entries(), std::set<std::string>{});
}

// A forced loop with no loop point ends after one pass, whatever --duration allows, so
// its output is planned as that pass.
TEST_F(AudioFileWriterPlan, DecodePlansAForcedLoopWithoutLoopPointAsOnePass) {
    WriteFile("once.sew", fixtures::MakeRandomFile({.blockCount = 50}, 9));
    const tooltest::ProcessResult run = tooltest::RunNalodec(
        {"decode", PathOf("once.sew"), "-o", PathOf("out.wav"), "--force-loop", "--duration", "100000000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lead("out.wav"), "RIFF");
    EXPECT_EQ(tooltest::ReadAudio(PathOf("out.wav")).Frames(), 50u * 28);
}

}  // namespace
