/*
 * Checks which stream headers the decoder accepts, which rule it names when it refuses one, and
 * when a valid header still cannot be played. Rows of the first two tables start from the same
 * worked example, change a few descriptor fields and compare the decoder's answer with one
 * expected fault. Rows that break several rules at once therefore fix the order in which the rules
 * are tested. The last table checks the rate arithmetic that the rate rules rest on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sound/SoundDecoder.h"
#include "tests/sound/WorkedExample.h"

namespace {

using sound::StreamDescriptor;

using Fault = sound::DescriptorFault;

struct RuleCase {
    std::string name;
    // Gets a descriptor freshly read from the example bytes, so a row states only what differs and
    // cannot affect another row.
    std::function<void(StreamDescriptor&)> change;  // applied to the worked, valid descriptor
    Fault fault;                                    // the first rule broken; None when valid
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class AcceptanceRules : public testing::TestWithParam<RuleCase> {};

TEST_P(AcceptanceRules, DecideIsValidAndNameTheRuleBroken) {
    sound::SoundDecoder decoder;
    decoder.descriptor = StreamDescriptor::FromBytes(soundtest::SEWAVE_EXAMPLE.data());
    GetParam().change(decoder.descriptor);
    // Both questions are asked of the same descriptor, so IsValid and HeaderFault cannot drift
    // apart unnoticed.
    EXPECT_EQ(decoder.IsValid(), GetParam().fault == Fault::None);
    EXPECT_EQ(decoder.HeaderFault(), GetParam().fault);
}

// Turns the ADPCM example into valid PCM. The frame count has to change with the codec, because
// PCM takes exactly one frame per block. Call it before other changes to samplesPerBlock, which it
// overwrites.
void Pcm(StreamDescriptor& d) {
    d.codec = sound::CODEC_PCM16;
    d.samplesPerBlock = 1;
}

INSTANTIATE_TEST_SUITE_P(
    Descriptor, AcceptanceRules,
    testing::Values(
        RuleCase{"WorkedExample", [](StreamDescriptor&) {}, Fault::None},
        RuleCase{"SixChannelsAtTheTopRate",
                 [](StreamDescriptor& d) {
                     // Both limits are inclusive: 6 channels and a rate of 100000 pass, while 7
                     // and 100001 in the rows below do not.
                     d.channels = 6;
                     d.sampleRate = 100000;
                 },
                 Fault::None},
        RuleCase{"SevenChannels", [](StreamDescriptor& d) { d.channels = 7; }, Fault::ChannelCount},
        RuleCase{"NoChannels", [](StreamDescriptor& d) { d.channels = 0; }, Fault::ChannelCount},
        RuleCase{"RateOneAboveTheTop", [](StreamDescriptor& d) { d.sampleRate = 100001; }, Fault::RateAboveLimit},
        RuleCase{"RateZero", [](StreamDescriptor& d) { d.sampleRate = 0; }, Fault::None},
        RuleCase{"Bit31OfTheRateIgnored", [](StreamDescriptor& d) { d.sampleRate = 0x80005622; }, Fault::None},
        RuleCase{"AdjustWrapsTheRateDown",
                 [](StreamDescriptor& d) {
                     d.sampleRate = 44100;
                     // The sum wraps modulo 2 to the 32: 44100 + 0xFFFFFFFF gives 44099, which is
                     // below the limit. The rule looks at the adjusted rate, not at either field
                     // alone.
                     d.rateAdjust = 0xFFFFFFFF;
                 },
                 Fault::None},
        RuleCase{"AdjustLiftsTheRateAboveTheTop", [](StreamDescriptor& d) { d.rateAdjust = 100000; },
                 Fault::RateAboveLimit},
        RuleCase{"CodecTwo", [](StreamDescriptor& d) { d.codec = 2; }, Fault::UnknownCodec},
        RuleCase{"AdpcmOf8Bits", [](StreamDescriptor& d) { d.bitsPerSample = 8; }, Fault::BitsPerSample},
        RuleCase{"AdpcmOf24Bits", [](StreamDescriptor& d) { d.bitsPerSample = 24; }, Fault::BitsPerSample},
        RuleCase{"PcmOf8Bits",
                 [](StreamDescriptor& d) {
                     Pcm(d);
                     d.bitsPerSample = 8;
                 },
                 Fault::BitsPerSample},
        RuleCase{"PcmOf24Bits",
                 [](StreamDescriptor& d) {
                     Pcm(d);
                     d.bitsPerSample = 24;
                 },
                 Fault::BitsPerSample},
        RuleCase{"NoLoopAndNoBlocks",
                 [](StreamDescriptor& d) {
                     // -1 stands for no loop and passes whatever the block count is, even 0.
                     d.loopStart = -1;
                     d.blockCount = 0;
                 },
                 Fault::None},
        RuleCase{"LoopAtBlock0OfNoBlocks",
                 [](StreamDescriptor& d) {
                     // Block 0 is a real loop point and must lie below the block count, which 0 of
                     // 0 does not.
                     d.loopStart = 0;
                     d.blockCount = 0;
                 },
                 Fault::LoopPointOutside},
        RuleCase{"LoopAtTheLastBlock", [](StreamDescriptor& d) { d.loopStart = 119; }, Fault::None},
        RuleCase{"LoopAtTheBlockCount", [](StreamDescriptor& d) { d.loopStart = 120; }, Fault::LoopPointOutside},
        RuleCase{"LoopAtMinus2", [](StreamDescriptor& d) { d.loopStart = -2; }, Fault::LoopPointOutside},
        RuleCase{"LoopAtMinus2OfAllBlockNumbers",
                 [](StreamDescriptor& d) {
                     // Apart from -1, the loop point is compared as an unsigned number: -2 is
                     // 0xFFFFFFFE, just below a count of 0xFFFFFFFF. Against the example's 120
                     // blocks, the same value in the row above is outside.
                     d.loopStart = -2;
                     d.blockCount = 0xFFFFFFFF;
                 },
                 Fault::None},
        RuleCase{"DataAtTheLimit", [](StreamDescriptor& d) { d.dataOffset = 3648; }, Fault::DataOffsetNotBelowLimit},
        RuleCase{"DataJustBelowTheLimit", [](StreamDescriptor& d) { d.dataOffset = 3647; }, Fault::None},
        RuleCase{"DataAtOffset0", [](StreamDescriptor& d) { d.dataOffset = 0; }, Fault::None},
        RuleCase{"LimitZero",
                 [](StreamDescriptor& d) {
                     // The offset must be strictly below the limit, so a limit of 0 admits no
                     // offset at all; it does not mean unlimited.
                     d.dataOffset = 0;
                     d.dataLimit = 0;
                 },
                 Fault::DataOffsetNotBelowLimit},
        RuleCase{"AdpcmOf0Frames", [](StreamDescriptor& d) { d.samplesPerBlock = 0; }, Fault::NoFramesPerBlock},
        RuleCase{"AdpcmOf1Frame", [](StreamDescriptor& d) { d.samplesPerBlock = 1; }, Fault::OddAdpcmFrames},
        RuleCase{"AdpcmOf3Frames", [](StreamDescriptor& d) { d.samplesPerBlock = 3; }, Fault::OddAdpcmFrames},
        RuleCase{"AdpcmOf255Frames", [](StreamDescriptor& d) { d.samplesPerBlock = 255; }, Fault::OddAdpcmFrames},
        RuleCase{"AdpcmOf2Frames", [](StreamDescriptor& d) { d.samplesPerBlock = 2; }, Fault::None},
        RuleCase{"AdpcmOf254Frames", [](StreamDescriptor& d) { d.samplesPerBlock = 254; }, Fault::None},
        RuleCase{"PcmOf1Frame", [](StreamDescriptor& d) { Pcm(d); }, Fault::None},
        RuleCase{"PcmOf2Frames",
                 [](StreamDescriptor& d) {
                     Pcm(d);
                     // Two frames would be fine for ADPCM, so this shows that the codec decides
                     // which frame rule applies.
                     d.samplesPerBlock = 2;
                 },
                 Fault::PcmFramesNotOne},
        RuleCase{"PcmOf0Frames",
                 [](StreamDescriptor& d) {
                     Pcm(d);
                     // Zero frames also breaks the rule of one frame for PCM, but the missing
                     // frames are reported first.
                     d.samplesPerBlock = 0;
                 },
                 Fault::NoFramesPerBlock},
        RuleCase{"ReservedFieldsIgnored",
                 [](StreamDescriptor& d) {
                     // The magic counts among the ignored fields: a changed first byte is no
                     // header fault.
                     d.magic[0] = 'x';
                     d.reserved1 = 0xFFFFFFFF;
                     d.reserved2 = d.reserved3 = 0xFF;
                     d.reserved4[0] = d.reserved4[1] = d.reserved4[2] = 0xFF;
                 },
                 Fault::None}),
    [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

// Playing needs more than a valid header: at least one block and a rate. Header faults come first.
TEST(PlaybackRules, RefuseValidStreamsWithoutBlocksOrRate) {
    const struct {
        const char* name;
        std::function<void(StreamDescriptor&)> change;
        Fault fault;
    } cases[] = {
        {"WorkedExample", [](StreamDescriptor&) {}, Fault::None},
        {"NoBlocks",
         [](StreamDescriptor& d) {
             // The example has a loop point, so without this a block count of 0 would already be a
             // header fault, LoopPointOutside, as in the last row. With no loop the header is
             // valid and the playback rule gets its turn.
             d.loopStart = -1;
             d.blockCount = 0;
         },
         Fault::NoBlocks},
        {"RateZero", [](StreamDescriptor& d) { d.sampleRate = 0; }, Fault::NoRate},
        {"RateZeroAfterTheAdjustment", [](StreamDescriptor& d) { d.sampleRate = 0x80000000u; }, Fault::NoRate},
        {"NoBlocksNoRate",
         [](StreamDescriptor& d) {
             d.loopStart = -1;
             d.blockCount = 0;
             // With both missing, the blocks are reported before the rate.
             d.sampleRate = 0;
         },
         Fault::NoBlocks},
        {"HeaderFaultFirst", [](StreamDescriptor& d) { d.blockCount = 0; }, Fault::LoopPointOutside},
    };
    for (const auto& c : cases) {
        // A new decoder for each row keeps one row's changes out of the next.
        sound::SoundDecoder decoder;
        decoder.descriptor = StreamDescriptor::FromBytes(soundtest::SEWAVE_EXAMPLE.data());
        c.change(decoder.descriptor);
        EXPECT_EQ(decoder.PlaybackFault(), c.fault) << c.name;
    }
}

struct RateCase {
    std::uint32_t sampleRate;
    std::uint32_t rateAdjust;
    // Expected result of adding the two fields in 32 bits and then clearing the top bit.
    std::uint32_t effective;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.sampleRate << " + " << c.rateAdjust << " -> " << c.effective;
}

class EffectiveRate : public testing::TestWithParam<RateCase> {};

// The order matters. 0x7FFFFFFF + 1 is 0x80000000, and dropping bit 31 afterwards leaves 0;
// dropping it from the two fields before adding would leave 0x80000000. With both fields at
// 0xFFFFFFFF the sum wraps to 0xFFFFFFFE and ends as 0x7FFFFFFE.
TEST_P(EffectiveRate, AddsTheAdjustModulo2To32AndDropsBit31) {
    sound::SoundDecoder decoder;
    // Only the two rate fields are set, since the calculation does not need a valid header.
    decoder.descriptor.sampleRate = GetParam().sampleRate;
    decoder.descriptor.rateAdjust = GetParam().rateAdjust;
    EXPECT_EQ(decoder.EffectiveRate(), GetParam().effective);
}

INSTANTIATE_TEST_SUITE_P(Rates, EffectiveRate,
                         testing::Values(RateCase{22050, 0, 22050}, RateCase{0x80005622, 0, 22050},
                                         RateCase{44100, 0xFFFFFFFF, 44099}, RateCase{22050, 22050, 44100},
                                         RateCase{0x7FFFFFFF, 1, 0}, RateCase{0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFFFE}));

}  // namespace
