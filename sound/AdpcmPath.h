// Which block decoder SoundDecoder::DecodeBlocks uses for streams of 3 to 6 ADPCM channels:
// the portable scalar one, or the AVX2 one that decodes the channels side by side in vector
// lanes (LaneBlockDecoder.h). Both give the same bytes; the lanes are faster where the
// processor has them. Mono and stereo always take the scalar decoder.
#pragma once

namespace sound {

enum class AdpcmPath { Scalar, Avx2Lanes };

// The processor (and this build) can run the path. Scalar always can.
bool AdpcmPathAvailable(AdpcmPath path);

// The path in use: the fastest available one, unless ForceAdpcmPath chose another.
AdpcmPath ActiveAdpcmPath();

// For tests and benchmarks: every following decode, on any thread, takes path. False, and
// nothing changes, when the path is not available.
bool ForceAdpcmPath(AdpcmPath path);
// Back to the fastest available path.
void UnforceAdpcmPath();

}  // namespace sound
