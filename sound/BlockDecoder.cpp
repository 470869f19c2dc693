// Whole blocks of sound data to interleaved little-endian 16-bit PCM: PCM16 is copied, and
// ADPCM is decoded on the path chosen for the processor (x86/AdpcmPath.h), which gives the
// bytes of the plain decoder that defines them (PlainAdpcmDecoder.h).
#include <cstring>

#include "sound/BlockDecoder.h"
#include "sound/PlainAdpcmDecoder.h"
#include "sound/SoundDecoder.h"
#include "sound/x86/AdpcmPath.h"

namespace sound {

namespace {

// What every decode does before its ADPCM decoder: nothing for no blocks, a copy for PCM16,
// and nothing for ADPCM blocks of a shape that would not fit the sizes FileBytes and
// OutputBytes give. True where the blocks are left to the ADPCM decoder.
bool LeftToAdpcmDecoder(const SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source,
                        std::uint8_t* destination) {
    if (n <= 0) return false;
    const StreamDescriptor& d = decoder.descriptor;
    if (d.codec != CODEC_ADPCM) {
        const std::uint32_t bytes = decoder.OutputBytes(static_cast<std::uint32_t>(n));
        if (bytes != 0) std::memcpy(destination, source, bytes);
        return false;
    }
    return d.samplesPerBlock % 2 == 0 && d.bitsPerSample == 16;
}

}  // namespace

void SoundDecoder::DecodeBlocks(std::int32_t n, const std::uint8_t* source, std::uint8_t* destination) {
    DecodeBlocksOn(ChosenAdpcmPath(descriptor.channels), *this, n, source, destination);
}

void DecodeBlocksOn(AdpcmPath path, SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source,
                    std::uint8_t* destination) {
    if (!LeftToAdpcmDecoder(decoder, n, source, destination)) return;
    DecodeAdpcmBlocksOn(path, decoder.descriptor.channels, static_cast<std::uint32_t>(n),
                        decoder.descriptor.samplesPerBlock, source, destination, decoder.history);
}

void DecodeBlocksPlainly(SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source, std::uint8_t* destination) {
    if (!LeftToAdpcmDecoder(decoder, n, source, destination)) return;
    DecodeAdpcmBlocksPlainly(decoder.descriptor.channels, static_cast<std::uint32_t>(n),
                             decoder.descriptor.samplesPerBlock, source, destination, decoder.history);
}

}  // namespace sound
