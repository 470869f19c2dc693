// Any bytes as an ADPCM stream decoded by the tool's several threads and by the decoder
// alone, in two calls: it stops when their bytes or history differ.
//   byte 0       channels, 1 + byte % 6
//   byte 1       samplesPerBlock, the byte made even
//   byte 2       threads, 2 + byte % 7
//   byte 3       frames decoded from silence to guess a segment's history, 4 * byte
//   byte 4       frames between checkpoints, 1 + 2 * byte
//   byte 5       the least samples a segment takes, 1 + 8 * byte
//   byte 6       where the stream is split into two calls, byte % (blocks + 1)
//   bytes 7-54   each channel's history: prev1 and prev2, little-endian, channel 0 first
//   the rest     the blocks; a partial block at the end is left out
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "sound/ByteOrder.h"
#include "sound/SoundDecoder.h"
#include "tools/ParallelBlockDecoder.h"

namespace {

constexpr std::size_t HISTORY_AT = 7;
constexpr std::size_t BLOCKS_AT = HISTORY_AT + 8 * sound::MAX_CHANNELS;

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

using CallDecode = std::function<void(sound::SoundDecoder&, std::uint32_t, const std::uint8_t*, std::uint8_t*)>;

struct Decoded {
    std::vector<std::uint8_t> pcm;
    sound::SoundDecoder decoder;
};

// Two calls, each from an exactly sized copy of its blocks into an exactly sized output.
Decoded DecodeInTwo(const sound::SoundDecoder& loaded, const std::uint8_t* blocks, std::uint32_t count,
                    std::uint32_t firstCall, const CallDecode& decode) {
    Decoded decoded{std::vector<std::uint8_t>(), loaded};
    sound::SoundDecoder& decoder = decoded.decoder;
    for (const auto& [first, n] : {std::pair{0u, firstCall}, std::pair{firstCall, count - firstCall}}) {
        const std::vector<std::uint8_t> source(blocks + decoder.FileBytes(first), blocks + decoder.FileBytes(first + n));
        std::vector<std::uint8_t> out(decoder.OutputBytes(n));
        decode(decoder, n, source.data(), out.data());
        decoded.pcm.insert(decoded.pcm.end(), out.begin(), out.end());
    }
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
    const nalodec::ParallelDecodeShape shape{.threads = 2u + data[2] % 7u,
                                             .warmUpFrames = 4u * data[3],
                                             .checkpointFrames = 1u + 2u * data[4],
                                             .minSegmentSamples = 1u + 8u * data[5]};
    for (unsigned c = 0; c < sound::MAX_CHANNELS; ++c) {
        loaded.history[c].prev1 = static_cast<std::int32_t>(sound::ReadU32LE(data + HISTORY_AT + 8 * c));
        loaded.history[c].prev2 = static_cast<std::int32_t>(sound::ReadU32LE(data + HISTORY_AT + 8 * c + 4));
    }
    const std::uint32_t blockBytes = loaded.FileBytes(1);
    const auto blocks = static_cast<std::uint32_t>((size - BLOCKS_AT) / blockBytes);
    const std::uint32_t firstCall = data[6] % (blocks + 1);

    const Decoded alone = DecodeInTwo(loaded, data + BLOCKS_AT, blocks, firstCall,
                                      [](sound::SoundDecoder& d, std::uint32_t n, const std::uint8_t* in, std::uint8_t* out) {
                                          d.DecodeBlocks(static_cast<std::int32_t>(n), in, out);
                                      });
    nalodec::ParallelBlockDecoder parallel(shape);
    const Decoded split = DecodeInTwo(loaded, data + BLOCKS_AT, blocks, firstCall,
                                      [&](sound::SoundDecoder& d, std::uint32_t n, const std::uint8_t* in, std::uint8_t* out) {
                                          parallel.DecodeBlocks(d, static_cast<std::int32_t>(n), in, out);
                                      });
    Require(split.pcm == alone.pcm);
    for (unsigned c = 0; c < sound::MAX_CHANNELS; ++c) Require(split.decoder.history[c] == alone.decoder.history[c]);
    return 0;
}
