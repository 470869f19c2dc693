// Any bytes as an ADPCM stream decoded on both block decoder paths, the scalar one and the
// AVX2 lanes (where the processor has them): it stops when their bytes or history differ.
//   byte 0       channels, 1 + byte % 6
//   byte 1       samplesPerBlock, the byte made even
//   byte 2       where the stream is split into two calls, byte % (blocks + 1)
//   bytes 3-50   each channel's history: prev1 and prev2, little-endian, channel 0 first
//   the rest     the blocks; a partial block at the end is left out
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sound/AdpcmPath.h"
#include "sound/ByteOrder.h"
#include "sound/SoundDecoder.h"

namespace {

constexpr std::size_t HISTORY_AT = 3;
constexpr std::size_t BLOCKS_AT = HISTORY_AT + 8 * sound::MAX_CHANNELS;

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

struct Decoded {
    std::vector<std::uint8_t> pcm;
    sound::SoundDecoder decoder;
};

// Two calls on path, each from an exactly sized copy of its blocks into an exactly sized output.
Decoded DecodeOn(sound::AdpcmPath path, const sound::SoundDecoder& loaded, const std::uint8_t* blocks,
                 std::uint32_t count, std::uint32_t firstCall) {
    Require(sound::ForceAdpcmPath(path));
    Decoded decoded{std::vector<std::uint8_t>(), loaded};
    sound::SoundDecoder& decoder = decoded.decoder;
    for (const auto& [first, n] : {std::pair{0u, firstCall}, std::pair{firstCall, count - firstCall}}) {
        const std::vector<std::uint8_t> source(blocks + decoder.FileBytes(first), blocks + decoder.FileBytes(first + n));
        std::vector<std::uint8_t> out(decoder.OutputBytes(n));
        decoder.DecodeBlocks(static_cast<std::int32_t>(n), source.data(), out.data());
        decoded.pcm.insert(decoded.pcm.end(), out.begin(), out.end());
    }
    sound::UnforceAdpcmPath();
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < BLOCKS_AT) return 0;
    sound::SoundDecoder loaded;
    loaded.descriptor.codec = sound::CODEC_ADPCM;
    loaded.descriptor.bitsPerSample = sound::BITS_PER_SAMPLE;
    loaded.descriptor.channels = static_cast<std::uint8_t>(1 + data[0] % sound::MAX_CHANNELS);
    loaded.descriptor.samplesPerBlock = static_cast<std::uint8_t>(data[1] & ~1u);
    for (unsigned c = 0; c < sound::MAX_CHANNELS; ++c) {
        loaded.history[c].prev1 = static_cast<std::int32_t>(sound::ReadU32LE(data + HISTORY_AT + 8 * c));
        loaded.history[c].prev2 = static_cast<std::int32_t>(sound::ReadU32LE(data + HISTORY_AT + 8 * c + 4));
    }
    const std::uint32_t blockBytes = loaded.FileBytes(1);
    const auto blocks = static_cast<std::uint32_t>((size - BLOCKS_AT) / blockBytes);
    const std::uint32_t firstCall = data[2] % (blocks + 1);

    const Decoded scalar = DecodeOn(sound::AdpcmPath::Scalar, loaded, data + BLOCKS_AT, blocks, firstCall);
    if (!sound::AdpcmPathAvailable(sound::AdpcmPath::Avx2Lanes)) return 0;
    const Decoded lanes = DecodeOn(sound::AdpcmPath::Avx2Lanes, loaded, data + BLOCKS_AT, blocks, firstCall);
    Require(lanes.pcm == scalar.pcm);
    for (unsigned c = 0; c < sound::MAX_CHANNELS; ++c) Require(lanes.decoder.history[c] == scalar.decoder.history[c]);
    return 0;
}
