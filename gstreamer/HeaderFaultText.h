// Words for a stream the element cannot play: what is wrong with its first bytes.
#pragma once

#include <cstdint>
#include <string>

namespace nalogst {

// header holds the first `present` bytes of the stream (at most 48 are looked at).
// "not a SeWave or BGMStream file", "SeWave header refused: 9 channels, not 1 to 6", ...
std::string DescribeHeader(const std::uint8_t* header, std::uint32_t present);

}  // namespace nalogst
