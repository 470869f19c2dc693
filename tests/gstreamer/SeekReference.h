// What playing from a seek gives, worked out from the blocks alone: the looped block
// sequence from the seek's block on, decoded from a cleared predictor history (as every
// start clears it), less the frames before the seek's own, up to the end frame.
#pragma once

#include <algorithm>
#include <cstdint>

#include "fixtures/SoundFixtures.h"

namespace gsttest {

inline fixtures::Bytes PcmFromSeek(const fixtures::HeaderParams& params, const fixtures::Bytes& file,
                                   std::uint32_t extraPasses, std::uint64_t frame, std::uint64_t endFrame) {
    const sound::SoundDecoder decoder = fixtures::MakeDecoder(params);
    const std::uint64_t blocks = params.blockCount;
    const std::uint64_t loopBase = params.loopStart >= 0 ? static_cast<std::uint32_t>(params.loopStart) : 0;
    const std::uint64_t framesPerBlock = params.codec == sound::CODEC_ADPCM ? params.samplesPerBlock : 1;
    const std::uint64_t blockBytes = decoder.FileBytes(1);
    const auto blockAt = [&](std::uint64_t i) {
        return file.begin() + static_cast<std::ptrdiff_t>(params.dataOffset + i * blockBytes);
    };

    // Where the seek's block lies: its pass, and its block within the stream.
    std::uint64_t block = frame / framesPerBlock;
    std::uint64_t pass = 0;
    if (block >= blocks) {
        const std::uint64_t beyond = block - blocks;
        pass = 1 + beyond / (blocks - loopBase);
        block = loopBase + beyond % (blocks - loopBase);
    }
    fixtures::Bytes sequence(blockAt(block), blockAt(blocks));
    for (std::uint64_t p = pass; p < extraPasses; ++p)
        sequence.insert(sequence.end(), blockAt(loopBase), blockAt(blocks));

    const fixtures::Bytes pcm = fixtures::DecodeAll(params, sequence);
    const std::uint64_t frameBytes = 2u * params.channels;
    const std::uint64_t skip = (frame % framesPerBlock) * frameBytes;
    const std::uint64_t want = (endFrame - frame) * frameBytes;
    const std::uint64_t end = std::min<std::uint64_t>(pcm.size(), skip + want);
    return fixtures::Bytes(pcm.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(skip, end)),
                           pcm.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace gsttest
