// Whole ADPCM blocks of 3 or 4 channels decoded side by side in the 64-bit lanes of an AVX2
// register: the same bytes and history as the scalar decoder. Where the processor's 32-bit
// lane multiply is slow, the 64-bit one that gives the same low 32 bits shortens each
// channel's chain (LaneBlockDecoder.h keeps 8 channels a register, for up to 6).
#pragma once

#include <cstdint>

#include "sound/SoundDecoder.h"

namespace sound {

inline constexpr unsigned WIDE_LANE_DECODER_MIN_CHANNELS = 3;
inline constexpr unsigned WIDE_LANE_DECODER_MAX_CHANNELS = 4;

// As DecodeAdpcmBlocksInLanes, for 3 or 4 channels. Only where AdpcmPathAvailable(AdpcmPath::Avx2WideLanes).
void DecodeAdpcmBlocksInWideLanes(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                                  const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history);

}  // namespace sound
