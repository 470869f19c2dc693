// The block decoder written sample by sample straight from the format's description: one
// channel's part at a time, each code decoded and stored where it belongs. The benchmark's
// yardstick, and a check that the real decoder gives the same bytes.
#pragma once

#include <cstdint>

#include "sound/SoundDecoder.h"

namespace bench {

void BaselineDecodeBlocks(sound::SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source,
                          std::uint8_t* destination);

}  // namespace bench
