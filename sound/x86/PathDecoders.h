// The block decoders behind the ADPCM paths (AdpcmPath.h, which hands them their blocks). Each
// takes `blocks` whole blocks of `channels` channels and an even samplesPerBlock, as
// SoundDecoder::DecodeBlocks gives them, and gives the bytes and history of the plain decoder
// (sound/PlainAdpcmDecoder.h) in fewer instructions.
#pragma once

#include <cstdint>

#include "sound/SoundDecoder.h"

// The lane decoders are built for x86 processors only; elsewhere AdpcmPathAvailable offers none.
#if defined(__x86_64__) || defined(__i386__)
#define NALO_X86_LANES 1
#else
#define NALO_X86_LANES 0
#endif

namespace sound {

// The channel counts the lane decoders take.
inline constexpr unsigned LANE_DECODER_MIN_CHANNELS = 3;  // to MAX_CHANNELS
inline constexpr unsigned WIDE_LANE_DECODER_MIN_CHANNELS = 3;
inline constexpr unsigned WIDE_LANE_DECODER_MAX_CHANNELS = 4;

// Portable, 1 to MAX_CHANNELS channels (ScalarBlockDecoder.cpp).
void DecodeAdpcmBlocksScalar(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                             const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history);

#if NALO_X86_LANES

// 3 to 6 channels side by side in the 32-bit lanes of an AVX2 register (LaneBlockDecoder.cpp),
// in two forms that differ in how the chain multiplies by a coefficient: by a multiply, or by
// shifts and adds (faster where the vector multiply is slow). Only where AdpcmPathAvailable.
void DecodeAdpcmBlocksInLanes(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                              const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history);
void DecodeAdpcmBlocksInShiftedLanes(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                                     const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history);

// 3 or 4 channels in the 64-bit lanes of an AVX2 register (WideLaneBlockDecoder.cpp): where the
// processor's 32-bit lane multiply is slow, the 64-bit one that gives the same low 32 bits
// shortens each channel's chain. Only where AdpcmPathAvailable.
void DecodeAdpcmBlocksInWideLanes(unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                                  const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history);

#endif

}  // namespace sound
