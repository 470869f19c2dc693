// Any bytes as an ADPCM stream decoded on every block decoder path the processor runs (the
// scalar one and the AVX2 lane decoders) and on the plain per-sample decoder that defines the
// format: it stops when a path's bytes or history differ from the plain decoder's.
//   byte 0       channels, 1 + byte % 6
//   byte 1       samplesPerBlock, the byte made even
//   byte 2       where the stream is split into two calls, byte % (blocks + 1)
//   bytes 3-50   each channel's history: prev1 and prev2, little-endian, channel 0 first
//   the rest     the blocks; a partial block at the end is left out
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzedAdpcmStream.h"
#include "sound/x86/AdpcmPath.h"
#include "sound/BlockDecoder.h"

namespace {

constexpr std::size_t HISTORY_AT = 3;
constexpr std::size_t BLOCKS_AT = HISTORY_AT + fuzzed::HISTORY_BYTES;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < BLOCKS_AT) return 0;
    const sound::SoundDecoder loaded = fuzzed::AdpcmDecoder(data[0], data[1], data + HISTORY_AT);
    const std::uint32_t blockBytes = loaded.FileBytes(1);
    const auto blocks = static_cast<std::uint32_t>((size - BLOCKS_AT) / blockBytes);
    const std::uint32_t firstCall = data[2] % (blocks + 1);

    const fuzzed::Decoded plain = fuzzed::DecodeInTwoCalls(
        loaded, data + BLOCKS_AT, blocks, firstCall,
        [](sound::SoundDecoder& d, std::uint32_t n, const std::uint8_t* in, std::uint8_t* out) {
            sound::DecodeBlocksPlainly(d, static_cast<std::int32_t>(n), in, out);
        });
    for (const sound::AdpcmPath path : sound::AdpcmPathsFor(loaded.descriptor.channels)) {
        const fuzzed::Decoded onPath = fuzzed::DecodeInTwoCalls(
            loaded, data + BLOCKS_AT, blocks, firstCall,
            [path](sound::SoundDecoder& d, std::uint32_t n, const std::uint8_t* in, std::uint8_t* out) {
                sound::DecodeBlocksOn(path, d, static_cast<std::int32_t>(n), in, out);
            });
        fuzzed::RequireSame(onPath, plain);
    }
    return 0;
}
