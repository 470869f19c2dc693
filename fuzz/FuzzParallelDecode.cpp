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

#include "fuzz/FuzzedAdpcmStream.h"
#include "engine/ParallelBlockDecoder.h"

namespace {

constexpr std::size_t HISTORY_AT = 7;
constexpr std::size_t BLOCKS_AT = HISTORY_AT + fuzzed::HISTORY_BYTES;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < BLOCKS_AT) return 0;
    const sound::SoundDecoder loaded = fuzzed::AdpcmDecoder(data[0], data[1], data + HISTORY_AT);
    const engine::ParallelDecodeShape shape{.threads = 2u + data[2] % 7u,
                                            .warmUpFrames = 4u * data[3],
                                            .checkpointFrames = 1u + 2u * data[4],
                                            .minSegmentSamples = 1u + 8u * data[5]};
    const std::uint32_t blockBytes = loaded.FileBytes(1);
    const auto blocks = static_cast<std::uint32_t>((size - BLOCKS_AT) / blockBytes);
    const std::uint32_t firstCall = data[6] % (blocks + 1);

    const fuzzed::Decoded alone =
        fuzzed::DecodeInTwoCalls(loaded, data + BLOCKS_AT, blocks, firstCall,
                                 [](sound::SoundDecoder& d, std::uint32_t n, const std::uint8_t* in,
                                    std::uint8_t* out) { d.DecodeBlocks(static_cast<std::int32_t>(n), in, out); });
    engine::ParallelBlockDecoder parallel(shape);
    const fuzzed::Decoded split = fuzzed::DecodeInTwoCalls(
        loaded, data + BLOCKS_AT, blocks, firstCall,
        [&](sound::SoundDecoder& d, std::uint32_t n, const std::uint8_t* in, std::uint8_t* out) {
            parallel.DecodeBlocks(d, static_cast<std::int32_t>(n), in, out);
        });
    fuzzed::RequireSame(split, alone);
    return 0;
}
