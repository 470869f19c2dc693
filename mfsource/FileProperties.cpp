#include "mfsource/FileProperties.h"

#include "engine/WideMulDiv.h"
#include "sound/MediaTime.h"

namespace mfsource {

FileProperties PropertiesOf(const engine::PlaybackEngine& engine) {
    FileProperties properties;
    const sound::SoundDecoder& decoder = engine.Decoder();
    const sound::WaveFormat& format = engine.OutputFormat();
    const std::uint64_t byteRate = decoder.AverageBytesPerSecond();
    const std::uint64_t blocks = engine.Descriptor().blockCount;

    // The loop settings play no part: the file's own length, as the engine times blocks.
    const std::uint64_t unitsPerBlock = std::uint64_t{decoder.OutputBytes(1)} * sound::MEDIA_UNITS_PER_SECOND;
    const std::uint64_t duration = engine::MulDivFloor(blocks, unitsPerBlock, byteRate);
    properties.duration = duration == engine::MULDIV_SATURATED ? 0 : duration;

    properties.sampleRate = format.nSamplesPerSec;
    properties.channels = format.nChannels;
    // The file's bytes a block over the time a block plays.
    const std::uint64_t framesPerBlock = engine.FramesPerBlock();
    const std::uint64_t bitrate = framesPerBlock == 0 ? 0
                                                      : engine::MulDivFloor(std::uint64_t{decoder.FileBytes(1)} * 8,
                                                                            format.nSamplesPerSec, framesPerBlock);
    properties.encodingBitrate = bitrate > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(bitrate);
    properties.pcm16 = engine.Descriptor().codec == sound::CODEC_PCM16;
    return properties;
}

}  // namespace mfsource
