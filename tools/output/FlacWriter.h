// FLAC output through libFLAC at one of its compression levels, encoded on several
// threads: the stream is cut into parts of whole blocks, each encoded on its own and
// joined in order with its frames renumbered, and summed into the MD5 in order on a thread
// of its own (the one stage that cannot be split). The MD5 and the frame sizes are put into
// the stream information at the end where the output seeks; before, it holds the planned
// length.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/output/ByteSink.h"
#include "tools/output/FlacFrames.h"
#include "tools/output/Md5.h"
#include "tools/output/PcmSink.h"
#include "tools/output/ReusedBuffers.h"

namespace nalodec {

inline constexpr unsigned DEFAULT_FLAC_LEVEL = 5;
inline constexpr unsigned MAX_FLAC_LEVEL = 8;

class FlacWriter final : public PcmSink {
public:
    // threads 0: as many as the processor runs at once, up to a few. comments go into the
    // head ("NAME=value").
    FlacWriter(ByteSink& output, unsigned channels, std::uint32_t sampleRate, std::uint64_t plannedFrames,
               unsigned level, unsigned threads = 0,
               const std::vector<std::string>& comments = {});  // throws ToolError
    ~FlacWriter() override;
    FlacWriter(const FlacWriter&) = delete;
    FlacWriter& operator=(const FlacWriter&) = delete;

    void Write(std::span<const std::uint8_t> frames) override;
    void Finish(std::uint64_t frames) override;

    struct Part {
        explicit Part(std::size_t pcmBytes) : pcm(pcmBytes) {}
        std::uint64_t firstFrameNumber = 0;
        ReusedBuffer pcm;  // interleaved 16-bit little-endian samples, as they came
        std::size_t sampleCount = 0;
        std::vector<std::uint8_t> encoded;
        std::uint32_t minFrameBytes = 0xFFFFFFFF;
        std::uint32_t maxFrameBytes = 0;
        bool done = false;    // encoded
        bool summed = false;  // in the MD5
        std::exception_ptr failure;
    };

private:
    void Work();
    void Sum();
    void Encode(Part& part, struct WorkerEncoder& encoder);
    void HandOnPart();
    void WriteOldestPart(std::unique_lock<std::mutex>& lock);

    ByteSink& m_Output;
    unsigned m_Level;
    FlacStreamInfo m_Info;
    std::size_t m_BytesPerFrame;
    std::size_t m_PartSamples;  // of all channels
    Md5 m_Md5;
    std::uint64_t m_FramesSeen = 0;
    std::uint64_t m_NextFrameNumber = 0;
    std::unique_ptr<Part> m_Filling;
    std::size_t m_MaxPartsInFlight;

    std::mutex m_Mutex;
    std::condition_variable m_WorkWaiting;        // a part waits for a worker, or the writer stops
    std::condition_variable m_SumWaiting;         // a part waits for the MD5, or the writer stops
    std::condition_variable m_PartDone;           // the oldest part is encoded and summed
    std::deque<std::unique_ptr<Part>> m_InOrder;  // handed on, oldest first
    std::deque<Part*> m_Waiting;                  // not yet taken by a worker
    std::deque<Part*> m_Unsummed;                 // not yet in the MD5, oldest first
    bool m_Stopping = false;
    std::vector<std::thread> m_Workers;
};

}  // namespace nalodec
