#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sound/SoundDecoder.h"
#include "tests/sound/WorkedExample.h"

namespace {

using sound::StreamDescriptor;

struct RuleCase {
    std::string name;
    std::function<void(StreamDescriptor&)> change;  // applied to the worked, valid descriptor
    bool valid;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class AcceptanceRules : public testing::TestWithParam<RuleCase> {};

TEST_P(AcceptanceRules, DecideIsValid) {
    sound::SoundDecoder decoder;
    decoder.descriptor = StreamDescriptor::FromBytes(soundtest::SEWAVE_EXAMPLE.data());
    GetParam().change(decoder.descriptor);
    EXPECT_EQ(decoder.IsValid(), GetParam().valid);
}

void Pcm(StreamDescriptor& d) {
    d.codec = sound::CODEC_PCM16;
    d.samplesPerBlock = 1;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptor, AcceptanceRules,
    testing::Values(
        RuleCase{"WorkedExample", [](StreamDescriptor&) {}, true},
        RuleCase{"SixChannelsAtTheTopRate", [](StreamDescriptor& d) { d.channels = 6; d.sampleRate = 100000; }, true},
        RuleCase{"SevenChannels", [](StreamDescriptor& d) { d.channels = 7; }, false},
        RuleCase{"NoChannels", [](StreamDescriptor& d) { d.channels = 0; }, false},
        RuleCase{"RateOneAboveTheTop", [](StreamDescriptor& d) { d.sampleRate = 100001; }, false},
        RuleCase{"RateZero", [](StreamDescriptor& d) { d.sampleRate = 0; }, true},
        RuleCase{"Bit31OfTheRateIgnored", [](StreamDescriptor& d) { d.sampleRate = 0x80005622; }, true},
        RuleCase{"AdjustWrapsTheRateDown", [](StreamDescriptor& d) { d.sampleRate = 44100; d.rateAdjust = 0xFFFFFFFF; }, true},
        RuleCase{"AdjustLiftsTheRateAboveTheTop", [](StreamDescriptor& d) { d.rateAdjust = 100000; }, false},
        RuleCase{"CodecTwo", [](StreamDescriptor& d) { d.codec = 2; }, false},
        RuleCase{"AdpcmOf8Bits", [](StreamDescriptor& d) { d.bitsPerSample = 8; }, false},
        RuleCase{"AdpcmOf24Bits", [](StreamDescriptor& d) { d.bitsPerSample = 24; }, false},
        RuleCase{"PcmOf8Bits", [](StreamDescriptor& d) { Pcm(d); d.bitsPerSample = 8; }, false},
        RuleCase{"PcmOf24Bits", [](StreamDescriptor& d) { Pcm(d); d.bitsPerSample = 24; }, false},
        RuleCase{"NoLoopAndNoBlocks", [](StreamDescriptor& d) { d.loopStart = -1; d.blockCount = 0; }, true},
        RuleCase{"LoopAtBlock0OfNoBlocks", [](StreamDescriptor& d) { d.loopStart = 0; d.blockCount = 0; }, false},
        RuleCase{"LoopAtTheLastBlock", [](StreamDescriptor& d) { d.loopStart = 119; }, true},
        RuleCase{"LoopAtTheBlockCount", [](StreamDescriptor& d) { d.loopStart = 120; }, false},
        RuleCase{"LoopAtMinus2", [](StreamDescriptor& d) { d.loopStart = -2; }, false},
        RuleCase{"LoopAtMinus2OfAllBlockNumbers", [](StreamDescriptor& d) { d.loopStart = -2; d.blockCount = 0xFFFFFFFF; }, true},
        RuleCase{"DataAtTheLimit", [](StreamDescriptor& d) { d.dataOffset = 3648; }, false},
        RuleCase{"DataJustBelowTheLimit", [](StreamDescriptor& d) { d.dataOffset = 3647; }, true},
        RuleCase{"DataAtOffset0", [](StreamDescriptor& d) { d.dataOffset = 0; }, true},
        RuleCase{"LimitZero", [](StreamDescriptor& d) { d.dataOffset = 0; d.dataLimit = 0; }, false},
        RuleCase{"AdpcmOf0Frames", [](StreamDescriptor& d) { d.samplesPerBlock = 0; }, false},
        RuleCase{"AdpcmOf1Frame", [](StreamDescriptor& d) { d.samplesPerBlock = 1; }, false},
        RuleCase{"AdpcmOf3Frames", [](StreamDescriptor& d) { d.samplesPerBlock = 3; }, false},
        RuleCase{"AdpcmOf255Frames", [](StreamDescriptor& d) { d.samplesPerBlock = 255; }, false},
        RuleCase{"AdpcmOf2Frames", [](StreamDescriptor& d) { d.samplesPerBlock = 2; }, true},
        RuleCase{"AdpcmOf254Frames", [](StreamDescriptor& d) { d.samplesPerBlock = 254; }, true},
        RuleCase{"PcmOf1Frame", [](StreamDescriptor& d) { Pcm(d); }, true},
        RuleCase{"PcmOf2Frames", [](StreamDescriptor& d) { Pcm(d); d.samplesPerBlock = 2; }, false},
        RuleCase{"PcmOf0Frames", [](StreamDescriptor& d) { Pcm(d); d.samplesPerBlock = 0; }, false},
        RuleCase{"ReservedFieldsIgnored", [](StreamDescriptor& d) {
            d.magic[0] = 'x'; d.reserved1 = 0xFFFFFFFF; d.reserved2 = d.reserved3 = 0xFF;
            d.reserved4[0] = d.reserved4[1] = d.reserved4[2] = 0xFF;
        }, true}),
    [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

struct RateCase {
    std::uint32_t sampleRate;
    std::uint32_t rateAdjust;
    std::uint32_t effective;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.sampleRate << " + " << c.rateAdjust << " -> " << c.effective;
}

class EffectiveRate : public testing::TestWithParam<RateCase> {};

TEST_P(EffectiveRate, AddsTheAdjustModulo2To32AndDropsBit31) {
    sound::SoundDecoder decoder;
    decoder.descriptor.sampleRate = GetParam().sampleRate;
    decoder.descriptor.rateAdjust = GetParam().rateAdjust;
    EXPECT_EQ(decoder.EffectiveRate(), GetParam().effective);
}

INSTANTIATE_TEST_SUITE_P(Rates, EffectiveRate,
                         testing::Values(RateCase{22050, 0, 22050}, RateCase{0x80005622, 0, 22050},
                                         RateCase{44100, 0xFFFFFFFF, 44099}, RateCase{22050, 22050, 44100},
                                         RateCase{0x7FFFFFFF, 1, 0}, RateCase{0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFFFE}));

}  // namespace
