// Which block decoder SoundDecoder::DecodeBlocks uses for ADPCM: the portable scalar one, the
// AVX2 ones that decode 3 to 6 channels side by side in 32-bit vector lanes, multiplying on
// the chain or shifting, or the AVX2 one that decodes 3 or 4 in 64-bit lanes (PathDecoders.h).
// All give the bytes of the plain decoder that defines them (sound/PlainAdpcmDecoder.h). What
// compares them passes a path to DecodeBlocksOn (sound/BlockDecoder.h).
#pragma once

#include <cstdint>
#include <vector>

#include "sound/SoundDecoder.h"

namespace sound {

enum class AdpcmPath { Scalar, Avx2Lanes, Avx2ShiftedLanes, Avx2WideLanes };

// Every path, the scalar one first, and every path but the scalar one.
inline constexpr AdpcmPath ADPCM_PATHS[] = {AdpcmPath::Scalar, AdpcmPath::Avx2Lanes, AdpcmPath::Avx2ShiftedLanes,
                                            AdpcmPath::Avx2WideLanes};
inline constexpr AdpcmPath LANE_PATHS[] = {AdpcmPath::Avx2Lanes, AdpcmPath::Avx2ShiftedLanes, AdpcmPath::Avx2WideLanes};

// The processor (and this build) can run the path. Scalar always can.
bool AdpcmPathAvailable(AdpcmPath path);

// The path SoundDecoder::DecodeBlocks takes for that many channels, chosen once per process:
// for 3 to 6 channels where the processor has AVX2, the one that decoded a short made-up
// stream of as many channels fastest on it, measured when a decode of 3 or more channels
// first asks; else the scalar decoder. Every later call gives the same.
AdpcmPath ChosenAdpcmPath(unsigned channels);

// The path decodes that many channels: the lanes 3 or more, the wide lanes 3 or 4, the
// scalar decoder any count from 1 to MAX_CHANNELS.
bool AdpcmPathTakes(AdpcmPath path, unsigned channels);

// The paths this processor can run for that many channels, the scalar decoder first.
std::vector<AdpcmPath> AdpcmPathsFor(unsigned channels);

// A short name for tables and messages: "scalar", "lanes", "shifted lanes", "wide lanes".
const char* AdpcmPathName(AdpcmPath path);

// blocks whole ADPCM blocks of `channels` channels (1 to MAX_CHANNELS; others decode nothing)
// and an even samplesPerBlock on path, as DecodeBlocks gives them: on the scalar decoder where
// the path does not take that many or the processor cannot run it.
void DecodeAdpcmBlocksOn(AdpcmPath path, unsigned channels, std::uint32_t blocks, unsigned samplesPerBlock,
                         const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history);

}  // namespace sound
