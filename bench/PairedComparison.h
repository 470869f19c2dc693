// Decoders on the same stream, timed in alternating rounds and taking each one's best round.
// A shared machine's noise only ever slows a round down, and alternating puts every decoder
// under the same noise, so the ratios hold still where separate runs wander.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/SoundDecoder.h"

namespace bench {

using DecodeFunction = void (*)(sound::SoundDecoder&, std::int32_t, const std::uint8_t*, std::uint8_t*);

// Samples per second of each decoder, in the order given; each starts from a copy of loaded.
std::vector<double> CompareAlternating(const sound::SoundDecoder& loaded, std::int32_t blocksPerCall,
                                       const std::uint8_t* source, const std::vector<DecodeFunction>& decoders);

}  // namespace bench
