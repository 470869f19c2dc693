/*
 * Encodes whole sounds held in memory and measures how close a decode comes to its original.
 * EncodeAdpcm drives the streaming encoder through a single push, finish and take, while the PCM16
 * functions copy samples straight to bytes. Both return the sound data together with the samples
 * it decodes to, which can be given to SignalToNoiseDb as decoded.
 */
#include "tools/encoder/AdpcmEncoder.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/encoder/AdpcmStreamEncoder.h"
#include "tools/encoder/SignalToNoise.h"

namespace nalodec {

// channels must not be 0, as the frame count is divided by it. Samples after the last whole frame
// are dropped.
EncodedSound EncodeAdpcm(std::span<const std::int16_t> interleaved, unsigned channels, unsigned samplesPerBlock,
                         const AdpcmOptions& options) {
    AdpcmStreamEncoder encoder(channels, samplesPerBlock, options);
    const std::size_t frames = interleaved.size() / channels;
    // Rounds up to count a partly filled last block: 300 frames in blocks of 128 give 427 / 128 =
    // 3. Checked before Push, so a sound too long for the 32-bit block count fails before the
    // search begins.
    if ((frames + samplesPerBlock - 1) / samplesPerBlock > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many blocks");
    encoder.Push(interleaved.first(frames * channels));
    // Finish comes before the only TakeSettled, so that blocks the search still holds back are
    // settled and included.
    encoder.Finish();
    EncodedBlocks blocks = encoder.TakeSettled();
    EncodedSound sound;
    sound.blockCount = blocks.blockCount;
    sound.data = std::move(blocks.data);
    sound.predicted = std::move(blocks.predicted);
    return sound;
}

EncodedBlocks EncodePcm16Blocks(std::span<const std::int16_t> interleaved, unsigned channels) {
    const std::size_t frames = interleaved.size() / channels;
    if (frames > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many blocks");
    EncodedBlocks blocks;
    blocks.blockCount = static_cast<std::uint32_t>(frames);
    // PCM16 loses nothing, so the predicted samples are the input itself, cut to whole frames.
    blocks.predicted.assign(interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    blocks.data.resize(blocks.predicted.size() * 2);
    for (std::size_t i = 0; i < blocks.predicted.size(); ++i) {
        // Little-endian, low byte first: -2 becomes 0xFFFE and is stored as FE, FF.
        const auto bits = static_cast<std::uint16_t>(blocks.predicted[i]);
        blocks.data[2 * i] = static_cast<std::uint8_t>(bits & 0xFF);
        blocks.data[2 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
    return blocks;
}

EncodedSound EncodePcm16(std::span<const std::int16_t> interleaved, unsigned channels) {
    EncodedBlocks blocks = EncodePcm16Blocks(interleaved, channels);
    return {blocks.blockCount, std::move(blocks.data), std::move(blocks.predicted)};
}

// Decoded samples past the original's end, such as the padding of a last block, are left out: 300
// original samples against 384 decoded compare the first 300. With only 256 decoded, the other 44
// are compared with zeros. Both parts go into the same totals, so the result is one ratio over the
// whole original.
double SignalToNoiseDb(std::span<const std::int16_t> original, std::span<const std::int16_t> decoded) {
    SignalToNoise totals;
    totals.Add(original, decoded.first(std::min(original.size(), decoded.size())));
    // Originals past the decoded samples count as coded to silence.
    if (decoded.size() < original.size()) {
        const std::vector<std::int16_t> silence(original.size() - decoded.size(), 0);
        totals.Add(original.subspan(decoded.size()), silence);
    }
    return totals.Db();
}

}  // namespace nalodec
