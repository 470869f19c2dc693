// Any bytes as an ADPCM stream decoded on every block decoder path, the scalar one and the
// AVX2 lane decoders (where the processor has them): it stops when their bytes or history
// differ.
//   byte 0       channels, 1 + byte % 6
//   byte 1       samplesPerBlock, the byte made even
//   byte 2       where the stream is split into two calls, byte % (blocks + 1)
//   bytes 3-50   each channel's history: prev1 and prev2, little-endian, channel 0 first
//   the rest     the blocks; a partial block at the end is left out
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzedAdpcmStream.h"
#include "sound/AdpcmPath.h"

namespace {

constexpr std::size_t HISTORY_AT = 3;
constexpr std::size_t BLOCKS_AT = HISTORY_AT + fuzzed::HISTORY_BYTES;

fuzzed::Decoded DecodeOn(sound::AdpcmPath path, const sound::SoundDecoder& loaded, const std::uint8_t* blocks,
                         std::uint32_t count, std::uint32_t firstCall) {
    fuzzed::Require(sound::ForceAdpcmPath(path));
    fuzzed::Decoded decoded =
        fuzzed::DecodeInTwoCalls(loaded, blocks, count, firstCall,
                                 [](sound::SoundDecoder& d, std::uint32_t n, const std::uint8_t* in,
                                    std::uint8_t* out) { d.DecodeBlocks(static_cast<std::int32_t>(n), in, out); });
    sound::UnforceAdpcmPath();
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < BLOCKS_AT) return 0;
    const sound::SoundDecoder loaded = fuzzed::AdpcmDecoder(data[0], data[1], data + HISTORY_AT);
    const std::uint32_t blockBytes = loaded.FileBytes(1);
    const auto blocks = static_cast<std::uint32_t>((size - BLOCKS_AT) / blockBytes);
    const std::uint32_t firstCall = data[2] % (blocks + 1);

    const fuzzed::Decoded scalar = DecodeOn(sound::AdpcmPath::Scalar, loaded, data + BLOCKS_AT, blocks, firstCall);
    if (!sound::AdpcmPathAvailable(sound::AdpcmPath::Avx2Lanes)) return 0;
    for (const sound::AdpcmPath path : sound::LANE_PATHS) {
        fuzzed::RequireSame(DecodeOn(path, loaded, data + BLOCKS_AT, blocks, firstCall), scalar);
    }
    return 0;
}
