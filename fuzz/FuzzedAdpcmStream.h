// What the ADPCM fuzz targets share: a stream's descriptor and history taken from the input,
// and its blocks decoded in two calls, each from an exactly sized copy of its blocks into an
// exactly sized output, so that the sanitizers see any read or write beyond them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "sound/ByteOrder.h"
#include "sound/SoundDecoder.h"

namespace fuzzed {

inline void Require(bool holds) {
    if (!holds) __builtin_trap();
}

// Bytes each channel's history takes: prev1 and prev2, little-endian, channel 0 first.
inline constexpr std::size_t HISTORY_BYTES = 8 * sound::MAX_CHANNELS;

// channels 1 + channelsByte % 6, samplesPerBlock framesByte made even.
inline sound::SoundDecoder AdpcmDecoder(std::uint8_t channelsByte, std::uint8_t framesByte,
                                        const std::uint8_t* history) {
    sound::SoundDecoder decoder;
    decoder.descriptor.codec = sound::CODEC_ADPCM;
    decoder.descriptor.bitsPerSample = sound::BITS_PER_SAMPLE;
    decoder.descriptor.channels = static_cast<std::uint8_t>(1 + channelsByte % sound::MAX_CHANNELS);
    decoder.descriptor.samplesPerBlock = static_cast<std::uint8_t>(framesByte & ~1u);
    for (unsigned c = 0; c < sound::MAX_CHANNELS; ++c) {
        decoder.history[c].prev1 = static_cast<std::int32_t>(sound::ReadU32LE(history + 8 * c));
        decoder.history[c].prev2 = static_cast<std::int32_t>(sound::ReadU32LE(history + 8 * c + 4));
    }
    return decoder;
}

using CallDecode = std::function<void(sound::SoundDecoder&, std::uint32_t, const std::uint8_t*, std::uint8_t*)>;

struct Decoded {
    std::vector<std::uint8_t> pcm;
    sound::SoundDecoder decoder;
};

// Blocks 0 to firstCall, then the rest, through decode from loaded's history.
inline Decoded DecodeInTwoCalls(const sound::SoundDecoder& loaded, const std::uint8_t* blocks, std::uint32_t count,
                                std::uint32_t firstCall, const CallDecode& decode) {
    Decoded decoded{std::vector<std::uint8_t>(), loaded};
    sound::SoundDecoder& decoder = decoded.decoder;
    for (const auto& [first, n] : {std::pair{0u, firstCall}, std::pair{firstCall, count - firstCall}}) {
        const std::vector<std::uint8_t> source(blocks + decoder.FileBytes(first),
                                               blocks + decoder.FileBytes(first + n));
        std::vector<std::uint8_t> out(decoder.OutputBytes(n));
        decode(decoder, n, source.data(), out.data());
        decoded.pcm.insert(decoded.pcm.end(), out.begin(), out.end());
    }
    return decoded;
}

// Both decodes gave the same bytes and left the same history.
inline void RequireSame(const Decoded& a, const Decoded& b) {
    Require(a.pcm == b.pcm);
    for (unsigned c = 0; c < sound::MAX_CHANNELS; ++c) Require(a.decoder.history[c] == b.decoder.history[c]);
}

}  // namespace fuzzed
