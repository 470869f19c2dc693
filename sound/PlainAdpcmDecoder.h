// ADPCM blocks decoded as the format defines them, one sample at a time: the definition of the
// format's decoding. The faster block decoders that SoundDecoder::DecodeBlocks takes
// (x86/AdpcmPath.h) give the same bytes and history; the sound tests, the fuzz target and
// decode_bench hold each of them to it.
#pragma once

#include <cstdint>

#include "sound/SoundDecoder.h"

namespace sound {

// blocks whole blocks of `channels` channels (1 to MAX_CHANNELS; others decode nothing) and an
// even samplesPerBlock from source into destination, continuing from history[0 .. channels).
void DecodeAdpcmBlocksPlainly(std::uint8_t channels, std::uint32_t blocks, std::uint8_t samplesPerBlock,
                              const std::uint8_t* source, std::uint8_t* destination, PredictorHistory* history);

}  // namespace sound
