// Ogg Vorbis output through libvorbis, at a quality from -1 to 10 as Vorbis encoders
// count it, with comments in the stream's comment header. Encoded on the writing thread,
// page by page as the frames come.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/output/ByteSink.h"
#include "tools/output/PcmSink.h"

namespace nalodec {

inline constexpr double DEFAULT_OGG_QUALITY = 5;
inline constexpr double MIN_OGG_QUALITY = -1;
inline constexpr double MAX_OGG_QUALITY = 10;

class OggVorbisWriter final : public PcmSink {
public:
    // comments are "NAME=value"; throws ToolError for a layout or quality the encoder refuses.
    OggVorbisWriter(ByteSink& output, unsigned channels, std::uint32_t sampleRate, double quality,
                    const std::vector<std::string>& comments = {});
    ~OggVorbisWriter() override;
    OggVorbisWriter(const OggVorbisWriter&) = delete;
    OggVorbisWriter& operator=(const OggVorbisWriter&) = delete;

    void Write(std::span<const std::uint8_t> frames) override;
    void Finish(std::uint64_t frames) override;

private:
    void Drain();  // the blocks libvorbis has ready, as pages into the output
    void WritePages(bool flush);

    struct Encoder;
    ByteSink& m_Output;
    unsigned m_Channels;
    std::unique_ptr<Encoder> m_Encoder;
};

}  // namespace nalodec
