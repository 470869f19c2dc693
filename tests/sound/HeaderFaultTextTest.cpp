/*
 * Pins the wording shown for a refused header. A case takes the valid worked descriptor, breaks it
 * in one respect, lets PlaybackFault find the broken rule and passes that fault to
 * DescribeRefusedHeader together with the file kind. The full text is compared, so the kind's
 * name, the rule and the offending value all have to be right.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sound/HeaderFaultText.h"
#include "tests/sound/WorkedExample.h"

namespace {

using sound::StreamDescriptor;

struct WordingCase {
    std::string name;
    // Should leave just one rule broken, since PlaybackFault yields a single fault and the
    // expected words name it.
    std::function<void(StreamDescriptor&)> change;  // applied to the worked, valid descriptor
    sound::SoundFileKind kind;
    std::string words;  // what a host shows for the refused header
};

void PrintTo(const WordingCase& c, std::ostream* os) { *os << c.name; }

class HeaderFaultText : public testing::TestWithParam<WordingCase> {};

// The change has to come before PlaybackFault, which judges the descriptor as it stands. The kind
// comes from the case and not from the descriptor, so BGMStream wording can be tested on a
// descriptor read from the SeWave example.
TEST_P(HeaderFaultText, NamesTheKindAndTheRuleWithTheOffendingValue) {
    sound::SoundDecoder decoder;
    decoder.descriptor = StreamDescriptor::FromBytes(soundtest::SEWAVE_EXAMPLE.data());
    GetParam().change(decoder.descriptor);
    EXPECT_EQ(sound::DescribeRefusedHeader(GetParam().kind, decoder, decoder.PlaybackFault()), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFault, HeaderFaultText,
    testing::Values(
        WordingCase{"Channels", [](StreamDescriptor& d) { d.channels = 9; }, sound::SoundFileKind::SeWave,
                    "SeWave header refused: 9 channels, not 1 to 6"},
        WordingCase{"RateAboveTheTop", [](StreamDescriptor& d) { d.sampleRate = 100001; },
                    sound::SoundFileKind::BgmStream, "BGMStream header refused: sample rate 100001 Hz, above 100000"},
        WordingCase{"Codec", [](StreamDescriptor& d) { d.codec = 7; }, sound::SoundFileKind::SeWave,
                    "SeWave header refused: unknown codec 7"},
        WordingCase{"Bits", [](StreamDescriptor& d) { d.bitsPerSample = 8; }, sound::SoundFileKind::SeWave,
                    "SeWave header refused: 8 bits per sample, not 16"},
        WordingCase{"LoopPoint",
                    [](StreamDescriptor& d) {
                        // Blocks count from 0, so with 4 blocks the last valid loop point is 3 and
                        // 4 is the first one outside.
                        d.blockCount = 4;
                        d.loopStart = 4;
                    },
                    sound::SoundFileKind::SeWave, "SeWave header refused: loop point 4 outside the 4 blocks"},
        WordingCase{"DataOffset",
                    [](StreamDescriptor& d) {
                        // Equal values are the edge of the rule: the offset has to be strictly
                        // below the limit.
                        d.dataOffset = 96;
                        d.dataLimit = 96;
                    },
                    sound::SoundFileKind::SeWave, "SeWave header refused: data offset 96 not below the data limit 96"},
        WordingCase{"NoFrames", [](StreamDescriptor& d) { d.samplesPerBlock = 0; }, sound::SoundFileKind::SeWave,
                    "SeWave header refused: 0 frames per block"},
        WordingCase{"OddAdpcmFrames", [](StreamDescriptor& d) { d.samplesPerBlock = 15; }, sound::SoundFileKind::SeWave,
                    "SeWave header refused: 15 frames per block, ADPCM needs an even number"},
        WordingCase{"PcmFrames",
                    [](StreamDescriptor& d) {
                        // The codec has to change as well, because 2 frames are an even number and
                        // valid for ADPCM.
                        d.codec = sound::CODEC_PCM16;
                        d.samplesPerBlock = 2;
                    },
                    sound::SoundFileKind::SeWave, "SeWave header refused: 2 frames per block, PCM16 needs 1"},
        WordingCase{"NoBlocks",
                    [](StreamDescriptor& d) {
                        // With 0 blocks the worked loop point of 20 would lie outside the stream
                        // too, so it is removed to leave the missing blocks as the fault.
                        d.blockCount = 0;
                        d.loopStart = sound::NO_LOOP_POINT;
                    },
                    sound::SoundFileKind::BgmStream, "BGMStream header refused: no blocks"},
        WordingCase{"NoRate", [](StreamDescriptor& d) { d.sampleRate = 0; }, sound::SoundFileKind::SeWave,
                    "SeWave header refused: sample rate 0 Hz"}),
    [](const testing::TestParamInfo<WordingCase>& info) { return info.param.name; });

}  // namespace
