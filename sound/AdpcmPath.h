// Which block decoder SoundDecoder::DecodeBlocks uses for ADPCM: the portable scalar one, or
// the AVX2 one that decodes 3 to 6 channels side by side in vector lanes (LaneBlockDecoder.h).
// Both give the same bytes.
#pragma once

namespace sound {

enum class AdpcmPath { Scalar, Avx2Lanes };

// The processor (and this build) can run the path. Scalar always can.
bool AdpcmPathAvailable(AdpcmPath path);

// The path DecodeBlocks takes for that many channels: the lanes for 3 to 6 channels where
// the processor has AVX2 or where they are forced, the scalar decoder otherwise.
AdpcmPath AdpcmPathFor(unsigned channels);

// For tests and benchmarks: every following decode, on any thread, takes path. False, and
// nothing changes, when the path is not available.
bool ForceAdpcmPath(AdpcmPath path);
// Back to the processor's choice.
void UnforceAdpcmPath();

}  // namespace sound
