/*
 * Replays an encoded stream through the decoder as a looping player would and measures how far the
 * later passes of the loop stray from the first. One decoder object serves the whole comparison,
 * because the history it carries from call to call is what can make the passes differ. The calls
 * must therefore stay in playback order: the lead-in, the first loop pass, then the repeats.
 */
#include "tools/encoder/LoopPasses.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "sound/SoundDecoder.h"

namespace nalodec {
namespace {

sound::SoundDecoder DecoderFor(std::uint32_t blockCount, unsigned channels, unsigned samplesPerBlock,
                               std::uint32_t loopStart) {
    sound::SoundDecoder decoder;
    sound::StreamDescriptor& d = decoder.descriptor;
    d.codec = sound::CODEC_ADPCM;
    d.channels = static_cast<std::uint8_t>(channels);
    d.bitsPerSample = 16;
    d.samplesPerBlock = static_cast<std::uint8_t>(samplesPerBlock);
    d.sampleRate = 44100;
    d.blockCount = blockCount;
    d.loopStart = static_cast<std::int32_t>(loopStart);
    d.dataOffset = sound::STREAM_DESCRIPTOR_BYTES;
    // Comes after the channel and block size fields are set, since FileBytes is given only a block
    // count and must take the rest from the decoder.
    d.dataLimit = d.dataOffset + decoder.FileBytes(blockCount) + 1;
    return decoder;
}

std::vector<std::int16_t> Decode(sound::SoundDecoder& decoder, const std::uint8_t* source, std::uint32_t blocks) {
    std::vector<std::uint8_t> bytes(decoder.OutputBytes(blocks));
    decoder.DecodeBlocks(static_cast<std::int32_t>(blocks), source, bytes.data());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // Low byte first: 0xFE then 0xFF gives 0xFFFE, which the outer cast turns into -2.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return samples;
}

}  // namespace

LoopPassComparison CompareLoopPasses(const EncodedSound& sound, unsigned channels, unsigned samplesPerBlock,
                                     std::uint32_t loopStart, unsigned passes) {
    LoopPassComparison comparison;
    if (loopStart >= sound.blockCount) return comparison;
    sound::SoundDecoder decoder = DecoderFor(sound.blockCount, channels, samplesPerBlock, loopStart);
    const std::uint8_t* loopSource = sound.data.data() + decoder.FileBytes(loopStart);
    const std::uint32_t loopBlocks = sound.blockCount - loopStart;

    // Run only for the history it leaves in the decoder, so the samples are dropped.
    Decode(decoder, sound.data.data(), loopStart);
    const std::vector<std::int16_t> first = Decode(decoder, loopSource, loopBlocks);
    for (unsigned pass = 1; pass < passes; ++pass) {
        const std::vector<std::int16_t> later = Decode(decoder, loopSource, loopBlocks);
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (later[i] == first[i]) continue;
            const auto difference = static_cast<std::uint32_t>(std::abs(later[i] - first[i]));
            comparison.largestDifference = std::max(comparison.largestDifference, difference);
            ++comparison.differingSamples;
            // Samples are interleaved, so index 7 of a stereo loop is frame 3.
            comparison.lastDifferingFrame = std::max(comparison.lastDifferingFrame, i / channels);
        }
    }
    return comparison;
}

}  // namespace nalodec
