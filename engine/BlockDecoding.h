// How the engine turns a buffer's whole blocks into PCM. By default the decoder does it on
// the thread that fills the buffer; a caller that can spare threads hands the engine a
// decoding of its own, which must give the same bytes and leave the same history.
#pragma once

#include <cstdint>

#include "sound/SoundDecoder.h"

namespace engine {

class BlockDecoding {
public:
    // As decoder.DecodeBlocks(n, source, destination), history included.
    virtual void DecodeBlocks(sound::SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source,
                              std::uint8_t* destination) = 0;

protected:
    ~BlockDecoding() = default;
};

}  // namespace engine
