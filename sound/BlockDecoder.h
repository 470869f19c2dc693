// SoundDecoder::DecodeBlocks with its ADPCM handed to a decoder named here rather than to the
// one it takes itself: for what compares the decoders (the tests, decode_bench, the fuzz
// targets). PCM16 is copied and the shapes DecodeBlocks refuses decode nothing, as there.
#pragma once

#include <cstdint>

#include "sound/x86/AdpcmPath.h"
#include "sound/SoundDecoder.h"

namespace sound {

// On the given path (on the scalar decoder where the path does not take the stream's channel
// count or the processor cannot run it), where DecodeBlocks takes ChosenAdpcmPath.
void DecodeBlocksOn(AdpcmPath path, SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source,
                    std::uint8_t* destination);

// On the plain per-sample decoder, the format's definition (PlainAdpcmDecoder.h).
void DecodeBlocksPlainly(SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source, std::uint8_t* destination);

}  // namespace sound
