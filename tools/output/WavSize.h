// Whether 16-bit frames fit a plain WAV file, whose RIFF and data chunk sizes are 32-bit;
// longer output goes into RF64, which keeps 64-bit sizes, never wrapped ones.
#pragma once

#include <cstdint>

namespace nalodec {

// What libsndfile writes before the frames of a 16-bit PCM WAV file, 1 to 6 channels:
// "RIFF" and its size, "WAVE", a 16-byte "fmt " chunk and the "data" chunk's head.
inline constexpr std::uint64_t WAV_HEADER_BYTES = 44;

// moreHeaderBytes: chunks beyond those, such as a "smpl" chunk.
bool FitsPlainWav(std::uint64_t frames, unsigned channels, std::uint64_t moreHeaderBytes = 0);

}  // namespace nalodec
