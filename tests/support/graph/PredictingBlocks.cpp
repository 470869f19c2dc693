/*
 * Rewrites the high four bits of the byte that opens each channel's part of an ADPCM block, on its
 * own copy of the file, and keeps the low four bits and the sample codes.
 */
#include "tests/support/graph/PredictingBlocks.h"

#include "sound/SoundDecoder.h"

namespace graphtest {

std::vector<std::uint8_t> WithPredictionInEveryBlock(std::vector<std::uint8_t> file) {
    sound::SoundDecoder decoder;
    if (file.size() < sound::STREAM_DESCRIPTOR_BYTES) return file;
    const sound::SoundFileKind kind = sound::RecogniseSoundFile(file.data());
    const bool loaded = kind == sound::SoundFileKind::SeWave      ? decoder.LoadSeWaveHeader(file.data())
                        : kind == sound::SoundFileKind::BgmStream ? decoder.LoadBgmStreamHeader(file.data())
                                                                  : false;
    if (!loaded || decoder.descriptor.codec != sound::CODEC_ADPCM) return file;

    // One header byte, then two samples a byte: 28 samples give 1 + 28 / 2 = 15 bytes, so the
    // second channel starts 15 bytes into the block.
    const std::size_t partBytes = 1 + decoder.descriptor.samplesPerBlock / 2;
    for (std::uint32_t block = 0; block < decoder.descriptor.blockCount; ++block) {
        for (std::size_t channel = 0; channel < decoder.descriptor.channels; ++channel) {
            const std::size_t at =
                std::size_t{decoder.descriptor.dataOffset} + decoder.FileBytes(block) + channel * partBytes;
            // The header may announce more blocks than the file holds.
            if (at >= file.size()) return file;
            const std::uint8_t filter = static_cast<std::uint8_t>(1 + (block + channel) % 4);
            file[at] = static_cast<std::uint8_t>(filter << 4 | (file[at] & 0x0F));
        }
    }
    return file;
}

}  // namespace graphtest
