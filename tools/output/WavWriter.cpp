/*
 * Sends one stream of bytes to the sink: a header for the planned length, then the frame bytes
 * unchanged. The same header function serves twice, at construction and again in Finish when the
 * real frame count differs from the plan, and the second result is laid over the first at offset
 * 0. Finish comes after the last Write.
 */
#include "tools/output/WavWriter.h"

#include <memory>

#include "tools/base/ToolError.h"
#include "tools/output/WavHeader.h"
#include "tools/output/WavSize.h"

namespace nalodec {

WavWriter::WavWriter(ByteSink& output, std::optional<std::uint64_t> plannedFrames, HeaderFor header)
    : m_Output(output), m_PlannedFrames(plannedFrames), m_Header(std::move(header)) {
    const auto bytes = m_Header(m_PlannedFrames);
    m_Output.WriteAll(bytes.data(), bytes.size());
}

void WavWriter::Write(std::span<const std::uint8_t> frames) { m_Output.WriteAll(frames.data(), frames.size()); }

void WavWriter::Finish(std::uint64_t frames) {
    if (!m_PlannedFrames || frames == *m_PlannedFrames) return;
    if (!m_Output.CanSeek())
        throw ToolError(
            DescribeFileFault(m_Output.Name(), "ended before its planned length and cannot seek to say so"));
    const auto bytes = m_Header(frames);
    m_Output.WriteAt(0, bytes.data(), bytes.size());
}

std::unique_ptr<WavWriter> OpenWavFile(ByteSink& output, unsigned channels, std::uint32_t sampleRate,
                                       std::uint64_t plannedFrames, const std::optional<KeptLoop>& loop) {
    // The chunk keeps its size whatever length the header states at the end.
    const std::vector<std::uint8_t> smpl =
        loop ? SmplChunkBytes(sampleRate, *loop, plannedFrames) : std::vector<std::uint8_t>{};
    // The container is fixed by the plan, as a later change would alter the header's size and
    // overwrite frames. Stereo without a loop stays plain up to (4294967295 - 36) / 4 = 1073741814
    // frames.
    const WavContainer container =
        FitsPlainWav(plannedFrames, channels, smpl.size()) ? WavContainer::Plain : WavContainer::Rf64;
    return std::make_unique<WavWriter>(output, plannedFrames, [=](std::optional<std::uint64_t> frames) {
        return WavHeaderBytes(container, channels, sampleRate, frames.value_or(0), smpl);
    });
}

}  // namespace nalodec
