// Damaged files through the resolver and the source reader: each is either refused, as the
// filter refuses it, or plays what the filter plays from it (missing bytes as zeros), to
// its end or for a bounded number of samples; never a crash or a hang.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "fixtures/SoundFixtures.h"
#include "tests/mfsource/MfTestSupport.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/graph/LoopSettingsKey.h"
#include "tests/support/graph/PlaybackPlan.h"

namespace mftest {
namespace {

using fixtures::Bytes;
using fixtures::HeaderKind;
using fixtures::HeaderParams;

// Given to both the plan and ReadAll, so that both stop at the same count. With different bounds a
// long file would fail the comparison of counts although its PCM is right.
constexpr std::size_t SAMPLES_COMPARED = 40;

// The minimum keeps a short file as it is; a bare resize to a larger size would append zeros and
// so repair the damage.
Bytes Truncated(Bytes file, std::size_t keep) {
    file.resize(std::min(file.size(), keep));
    return file;
}

// The data length is independent of what the header claims: one case announces 4294967295 blocks
// and holds 100 bytes. The filler is not zero, so it differs from the zeros that stand for missing
// bytes.
Bytes WithHeader(const HeaderParams& params, std::size_t dataBytes) {
    Bytes file = fixtures::MakeHeader(params);
    file.resize(file.size() + dataBytes, 0x5A);
    return file;
}

struct BrokenCase {
    const char* name;
    Bytes bytes;
    const char* suffix;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

// MfTest already derives from the GoogleTest fixture class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class BrokenFile : public MfTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFile, IsRefusedOrPlaysAsTheFilterPlaysIt) {
    const BrokenCase& c = GetParam();
    graphtest::ScopedLoopSettings settings;
    testsupport::TempFile file(c.bytes, c.suffix);
    ASSERT_TRUE(file.Written());
    // The expectation is worked out from the bytes in memory, with the same bound as the read
    // below.
    const auto plan = graphtest::PlanPlayback(c.bytes, {}, SAMPLES_COMPARED);

    // Declared after the file, so the reader is released before the temporary file goes.
    ComPtr<IMFSourceReader> reader;
    const HRESULT created = CreateReader(file.Path(), reader);
    // Refusal has to agree in both directions: a file the plan accepts must open, and one it
    // rejects must not.
    ASSERT_EQ(plan.accepted, SUCCEEDED(created)) << "created 0x" << std::hex << created;
    if (!plan.accepted) return;
    const ReadResult read = ReadAll(reader.Get(), SAMPLES_COMPARED);
    ASSERT_HR(S_OK, read.hr);
    ASSERT_EQ(plan.buffers.size(), read.samples.size());
    EXPECT_EQ(plan.ends, read.endOfStream);
    // Compared as one run of bytes and through a bool, so a mismatch does not print the whole PCM.
    EXPECT_TRUE(graphtest::ConcatenatedPcm(plan.buffers) == read.Concatenated());
}

const HeaderParams STEREO{.channels = 2, .blockCount = 400, .loopStart = 100};

// No row states its outcome; PlanPlayback decides that, so a new row needs just bytes, a suffix
// and a unique name. The 48 in the sizes is the header: HeaderOnly keeps exactly that,
// HeaderCutShort 30 bytes of it, and 48 + 1001 ends the file at byte 1049, inside a block.
const BrokenCase BROKEN_CASES[] = {
    {"DataCutInTheMiddle", Truncated(fixtures::MakeRandomFile(STEREO, 1), 48 + 3000), ".sew"},
    {"DataCutInsideABlock", Truncated(fixtures::MakeRandomFile(STEREO, 2), 48 + 1001), ".sew"},
    {"HeaderOnly", Truncated(fixtures::MakeRandomFile(STEREO, 3), 48), ".sew"},
    {"HeaderCutShort", Truncated(fixtures::MakeRandomFile(STEREO, 4), 30), ".sew"},
    {"MagicOnly", Truncated(fixtures::MakeRandomFile(STEREO, 5), 4), ".bgm"},
    {"HugeBlockCountTinyFile", WithHeader({.channels = 1, .blockCount = 0xFFFFFFFFu}, 100), ".sew"},
    {"DataOffsetPastTheEnd", WithHeader({.channels = 2, .blockCount = 50, .dataOffset = 0x7FFFFFF0u}, 64), ".sew"},
    {"LoopStartPastTheEnd", fixtures::MakeRandomFile({.channels = 2, .blockCount = 60, .loopStart = 1000}, 6), ".sew"},
    {"NegativeLoopStart", fixtures::MakeRandomFile({.channels = 2, .blockCount = 60, .loopStart = -50}, 7), ".sew"},
    {"ZeroChannels", fixtures::MakeRandomFile({.channels = 0, .blockCount = 60}, 8), ".sew"},
    {"TooManyChannels", fixtures::MakeRandomFile({.channels = 200, .blockCount = 60}, 9), ".bgm"},
    {"ZeroFramesPerBlock", fixtures::MakeRandomFile({.samplesPerBlock = 0, .blockCount = 60}, 10), ".sew"},
    {"OddPcmFramesPerBlock",
     fixtures::MakeRandomFile({.codec = sound::CODEC_PCM16, .samplesPerBlock = 3, .blockCount = 60}, 11), ".sew"},
    {"UnknownCodec", fixtures::MakeRandomFile({.codec = 7, .blockCount = 60}, 12), ".sew"},
    {"HugeRate", fixtures::MakeRandomFile({.sampleRate = 0xFFFFFFFFu, .blockCount = 60}, 13), ".bgm"},
    {"EightBitSamples", fixtures::MakeRandomFile({.bitsPerSample = 8, .blockCount = 60}, 14), ".bgm"},
    {"BgmStreamCutInTheMiddle",
     Truncated(fixtures::MakeRandomFile({.kind = HeaderKind::BgmStream, .channels = 2, .blockCount = 300}, 15), 2000),
     ".bgm"},
    {"SeWaveNamedBgm", fixtures::MakeRandomFile(STEREO, 16), ".bgm"},
};

INSTANTIATE_TEST_SUITE_P(Damage, BrokenFile, ::testing::ValuesIn(BROKEN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mftest
