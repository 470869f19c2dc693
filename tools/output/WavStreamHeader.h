// The header of 16-bit WAV written to a stream that cannot seek back, so it must be right
// before the first frame: true sizes when the length is known, RF64 with 64-bit sizes
// past what a plain WAV file holds, and for a stream without end the largest 32-bit
// sizes, which players read as "until the stream ends".
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace nalodec {

inline constexpr std::uint32_t ENDLESS_WAV_SIZE = 0xFFFFFFFFu;

std::vector<std::uint8_t> WavStreamHeader(unsigned channels, std::uint32_t sampleRate,
                                          std::optional<std::uint64_t> frames);

}  // namespace nalodec
