// Whole ADPCM blocks of 3 to 6 channels decoded side by side in the lanes of an AVX2
// register: the same bytes and history as the scalar decoder, in fewer instructions. Two
// forms, which differ in how the chain multiplies by a coefficient: by a multiply, or by
// shifts and adds (faster where the vector multiply is slow).
#pragma once

#include <cstdint>

#include "sound/SoundDecoder.h"

namespace sound {

inline constexpr unsigned LANE_DECODER_MIN_CHANNELS = 3;

// blocks whole blocks of `channels` (3 to MAX_CHANNELS) channels and an even samplesPerBlock,
// as SoundDecoder::DecodeBlocks gives them. Only where AdpcmPathAvailable(AdpcmPath::Avx2Lanes).
void DecodeAdpcmBlocksInLanes(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                              const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history);

// The same, the chain's multiply done as shifts and adds. Only where
// AdpcmPathAvailable(AdpcmPath::Avx2ShiftedLanes).
void DecodeAdpcmBlocksInShiftedLanes(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                                     const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history);

}  // namespace sound
