// The bytes before the frames of a 16-bit PCM WAV or RF64 file, as libsndfile lays them
// out: a plain WAV file has a 16-byte "fmt " chunk; RF64 has a "ds64" chunk with the 64-bit
// sizes, an extensible "fmt " chunk and 32-bit sizes of all ones. Further whole chunks,
// such as a "smpl" chunk, go between "fmt " and "data".
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nalodec {

enum class WavContainer { Plain, Rf64 };

std::vector<std::uint8_t> WavHeaderBytes(WavContainer container, unsigned channels, std::uint32_t sampleRate,
                                         std::uint64_t frames, std::span<const std::uint8_t> moreChunks = {});

}  // namespace nalodec
