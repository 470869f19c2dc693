// 16-bit PCM WAV output: the header first, with the planned length, then the frames as
// they come. A different length at the end is put right in the header, which needs an
// output that seeks; a stream without end keeps the header it began with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tools/output/ByteSink.h"
#include "tools/output/LoopTags.h"
#include "tools/output/PcmSink.h"

namespace nalodec {

class WavWriter final : public PcmSink {
public:
    // The header's bytes for a length (nothing: without end), the same size for any length.
    using HeaderFor = std::function<std::vector<std::uint8_t>(std::optional<std::uint64_t> frames)>;

    WavWriter(ByteSink& output, std::optional<std::uint64_t> plannedFrames, HeaderFor header);  // throws ToolError

    void Write(std::span<const std::uint8_t> frames) override;
    void Finish(std::uint64_t frames) override;

private:
    ByteSink& m_Output;
    std::optional<std::uint64_t> m_PlannedFrames;
    HeaderFor m_Header;
};

// A WAV file as libsndfile lays it out: plain, or RF64 when the plan passes plain sizes;
// with a loop, its "smpl" chunk before the frames, for the planned length.
std::unique_ptr<WavWriter> OpenWavFile(ByteSink& output, unsigned channels, std::uint32_t sampleRate,
                                       std::uint64_t plannedFrames, const std::optional<KeptLoop>& loop = {});

}  // namespace nalodec
