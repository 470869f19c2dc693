/*
 * Measures how far later passes over a loop section stray from the first. Two decoders are fed the
 * same bytes and differ only in the history they start from, so each difference found comes from
 * that history alone. The overload for a sound in memory first decodes the stream once to learn
 * the two histories, then hands over to the one that reads piece by piece.
 */
#include "tools/encoder/LoopPasses.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/ByteOrder.h"

namespace nalodec {
namespace {

// Blocks decoded at a time, so that a long loop section needs no more memory than a short one.
inline constexpr std::uint32_t BLOCKS_PER_STEP = 4096;

// The history is left as the decoder is constructed with it; callers that start inside the stream
// set it afterwards.
sound::SoundDecoder DecoderFor(unsigned channels, unsigned samplesPerBlock) {
    sound::SoundDecoder decoder;
    sound::StreamDescriptor& d = decoder.descriptor;
    d.codec = sound::CODEC_ADPCM;
    d.channels = static_cast<std::uint8_t>(channels);
    d.bitsPerSample = sound::BITS_PER_SAMPLE;
    d.samplesPerBlock = static_cast<std::uint8_t>(samplesPerBlock);
    return decoder;
}

void SetHistory(sound::SoundDecoder& decoder, const ChannelHistories& histories) {
    std::copy(histories.begin(), histories.end(), decoder.history);
}

ChannelHistories HistoryOf(const sound::SoundDecoder& decoder) {
    ChannelHistories histories{};
    std::copy_n(decoder.history, sound::MAX_CHANNELS, histories.begin());
    return histories;
}

// Replaces the contents of both buffers, which callers pass in again to reuse their memory. The
// decoder's history moves on, so successive calls continue the stream.
void Decode(sound::SoundDecoder& decoder, const std::uint8_t* source, std::uint32_t blocks,
            std::vector<std::int16_t>& samples, std::vector<std::uint8_t>& bytes) {
    bytes.resize(decoder.OutputBytes(blocks));
    decoder.DecodeBlocks(static_cast<std::int32_t>(blocks), source, bytes.data());
    samples.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(sound::ReadU16LE(&bytes[2 * i]));
}

}  // namespace

LoopPassComparison CompareLoopPasses(const SoundDataReader& read, unsigned channels, unsigned samplesPerBlock,
                                     std::uint32_t blockCount, std::uint32_t loopStart,
                                     const ChannelHistories& firstEntry, const ChannelHistories& end, unsigned passes) {
    LoopPassComparison comparison;
    // Nothing is compared here, so the result counts as exact; the same holds for 0 or 1 passes.
    if (loopStart >= blockCount) return comparison;
    sound::SoundDecoder first = DecoderFor(channels, samplesPerBlock);
    sound::SoundDecoder later = DecoderFor(channels, samplesPerBlock);
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> firstSamples;
    std::vector<std::int16_t> laterSamples;
    ChannelHistories laterEntry = end;
    // Pass 0 would be the first pass itself, so passes = 3 makes two comparisons.
    for (unsigned pass = 1; pass < passes; ++pass) {
        // The first pass is decoded anew beside each later one, which avoids holding its samples
        // for the whole section.
        SetHistory(first, firstEntry);
        SetHistory(later, laterEntry);
        std::size_t frame = 0;  // from the loop start
        for (std::uint32_t block = loopStart; block < blockCount;) {
            // A section of 10000 blocks goes in steps of 4096, 4096 and 1808.
            const std::uint32_t blocks = std::min(BLOCKS_PER_STEP, blockCount - block);
            data.resize(first.FileBytes(blocks));
            read(block, blocks, data.data());
            Decode(first, data.data(), blocks, firstSamples, bytes);
            Decode(later, data.data(), blocks, laterSamples, bytes);
            for (std::size_t i = 0; i < firstSamples.size(); ++i) {
                if (laterSamples[i] == firstSamples[i]) continue;
                // The subtraction is done in int, where even 32767 - (-32768) = 65535 fits.
                const auto difference = static_cast<std::uint32_t>(std::abs(laterSamples[i] - firstSamples[i]));
                comparison.largestDifference = std::max(comparison.largestDifference, difference);
                ++comparison.differingSamples;
                // Index 7 of a stereo step is frame 3 of it, on top of the frames of earlier
                // steps. The maximum is needed because a later pass may stop differing sooner than
                // the one before.
                comparison.lastDifferingFrame = std::max(comparison.lastDifferingFrame, frame + i / channels);
            }
            frame += firstSamples.size() / channels;
            block += blocks;
        }
        // The next pass enters the loop with what this one left at the stream's end.
        laterEntry = HistoryOf(later);
    }
    return comparison;
}

LoopPassComparison CompareLoopPasses(const EncodedSound& sound, unsigned channels, unsigned samplesPerBlock,
                                     std::uint32_t loopStart, unsigned passes) {
    if (loopStart >= sound.blockCount) return {};
    sound::SoundDecoder decoder = DecoderFor(channels, samplesPerBlock);
    std::vector<std::uint8_t> bytes;
    std::vector<std::int16_t> samples;
    // Only the history matters here: it is taken at the loop start, and the samples are
    // overwritten by the next call.
    Decode(decoder, sound.data.data(), loopStart, samples, bytes);
    const ChannelHistories firstEntry = HistoryOf(decoder);
    Decode(decoder, sound.data.data() + decoder.FileBytes(loopStart), sound.blockCount - loopStart, samples, bytes);
    // Uses the decoder only for its block sizes, so the end history passed below is unaffected by
    // the reads.
    const SoundDataReader read = [&](std::uint32_t first, std::uint32_t count, std::uint8_t* destination) {
        std::memcpy(destination, sound.data.data() + decoder.FileBytes(first), decoder.FileBytes(count));
    };
    return CompareLoopPasses(read, channels, samplesPerBlock, sound.blockCount, loopStart, firstEntry,
                             HistoryOf(decoder), passes);
}

}  // namespace nalodec
