// The playback engine: turns the connected stream into timed, looped PCM buffers and
// moves its position. Portable: every host drives it the same way, the filter through
// IAsyncReader and IMediaSample, the tool, the other hosts and the tests through small
// types of their own with the same method names (docs/architecture.md, "Writing a host").
//
// Reader: Result-like SyncRead(int64_t position, int32_t length, uint8_t* buffer),
//         S_OK when all bytes were read, S_FALSE when fewer, negative on failure.
// Sample: SetDiscontinuity(int), SetActualDataLength(int32_t), GetPointer(uint8_t**),
//         SetTime(int64_t* start, int64_t* end).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/BlockDecoding.h"
#include "engine/EngineResult.h"
#include "settings/LoopSettings.h"
#include "sound/SoundDecoder.h"

namespace engine {

namespace detail {

inline MediaTime AddClamped(MediaTime a, MediaTime b) {  // b >= 0
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

}  // namespace detail

// Largest media time the engine reports; the seeking interface's own "unknown" duration.
inline constexpr MediaTime MAX_MEDIA_TIME = 0x3FFFFFFFFFFFFFFF;

// What the engine needs from the filter's other parts: the duration and stop holder (the
// output pin's seeking part).
class EngineHost {
public:
    virtual void SetStreamDuration(MediaTime duration) = 0;
    virtual MediaTime GetStreamDuration() = 0;
    // Where production ends (PlaybackEngine::NO_STOP: nowhere), asked once per buffer on
    // the thread that fills it, so a new stop counts from the next buffer on.
    virtual MediaTime GetStopPosition() = 0;

protected:
    ~EngineHost() = default;
};

// What a host chooses for a stream when it connects, handed over as one value.
struct StreamSetup {
    settings::LoopSettings loop{};  // extra passes through the loop section, or without end
    // Blocks decoded into each buffer; 0: a quarter second of whole blocks (at least one).
    std::uint32_t blocksPerBuffer = 0;
    // Decodes each buffer's blocks; none: the decoder itself, on the filling thread.
    BlockDecoding* blockDecoding = nullptr;
};

class PlaybackEngine {
public:
    explicit PlaybackEngine(EngineHost& host);

    // No stop position: production runs to the end of the last pass (or for ever).
    static constexpr MediaTime NO_STOP = INT64_MAX;

    // Reads the file's first 4 and 48 bytes, loads and validates the header, derives the
    // output format and runs the stream setup (blocks per buffer, the loop settings, the
    // duration handed to the host, start position 0). RESULT_OK; RESULT_TYPE_NOT_ACCEPTED
    // for a file that is not ours, cannot give its header, or has no blocks or no rate;
    // RESULT_UNEXPECTED without a reader. Every refusal leaves the decoder cleared.
    // chooseSetup(const PlaybackEngine&) gives the StreamSetup to play with; it is called
    // once, and only for an accepted stream, when the format and the descriptor can already
    // be read, so that a refused stream reads no settings.
    template <class Reader, class ChooseSetup>
    Result ConnectStream(Reader* reader, ChooseSetup&& chooseSetup);

    // The input connection went away: the decoder is cleared, the playback position stays.
    void Disconnect();

    // One buffer into sample; clears more at the end of the last pass. The position moves
    // before the read, so a failed buffer is skipped, not retried.
    // Production ends at the host's stop position (media time of the looped stream, as the
    // seeking part counts it): the buffer that reaches it is cut after the last frame that
    // starts before it, and once it is reached FillSample answers RESULT_FALSE with more
    // cleared and an empty sample: nothing is to be delivered.
    template <class Reader, class Sample>
    Result FillSample(Reader* reader, Sample* sample, bool& more);

    // Moves to the block and pass of start (a negative start counts as 0), restarts the
    // stamps at 0 and clears the predictors. Without a connected stream nothing moves.
    // Always RESULT_OK.
    Result SetStartPosition(const MediaTime& start);

    // The playback rate, positive: buffer stamps are media time divided by it.
    void SetRate(double rate) { m_dRate = rate > 0.0 ? rate : 1.0; }
    double Rate() const { return m_dRate; }

    // Failures simply end production: nothing is reported.
    void OnReaderError(Result) {}

    // ---- what a host reads ----

    bool IsConnected() const { return HasStream(); }
    // The PCM format offered downstream; it changes only with a connection that is accepted.
    const sound::WaveFormat& OutputFormat() const { return m_wfxOutput; }
    // The stream as its header describes it (cleared while nothing is connected).
    const sound::StreamDescriptor& Descriptor() const { return m_Decoder.descriptor; }
    const sound::SoundDecoder& Decoder() const { return m_Decoder; }
    std::uint32_t BlocksPerBuffer() const { return m_BlocksPerBuffer; }
    // Bytes of PCM in a full buffer: what a sample must hold.
    std::uint32_t BufferBytes() const { return m_Decoder.OutputBytes(m_BlocksPerBuffer); }
    std::uint32_t FramesPerBlock() const;
    std::int32_t LoopCount() const { return m_LoopCount; }  // extra passes through the loop section
    bool ForceLoop() const { return m_ForceLoop; }          // the loop section repeats without end

    // Where playback has got to.
    std::uint32_t CurrentBlock() const { return m_CurrentBlock; }  // first block of the next buffer
    std::int32_t LoopPasses() const { return m_LoopPasses; }       // wraps since the last start position
    MediaTime SegmentStart() const { return m_rtSegmentStart; }    // media time of the last start position
    MediaTime NextSampleTime() const { return m_rtNextSample; }    // the next buffer's start, from it
    // Media time of the next buffer's first frame: where playback has got to.
    MediaTime CurrentPosition() const { return detail::AddClamped(m_rtSegmentStart, m_rtPlayed); }

    bool HasLoopPoint() const;
    std::uint32_t LoopBase() const;     // loopStart when it lies in the stream, else 0
    std::uint64_t TotalBlocks() const;  // blocks from block 0 to the end of the last pass
    MediaTime StreamDuration() const;   // media time of TotalBlocks

    // Block index over the whole looped stream, proportional to t within the host's
    // duration; 0 for t <= 0 or no duration. Beyond the end it keeps counting.
    std::uint64_t MediaTimeToBlock(const MediaTime& t);

private:
    // White-box tests put the engine into states that playback alone reaches slowly or not
    // at all; no host writes a field.
    friend class PlaybackEngineProbe;

    bool HasStream() const;                              // blocks and a byte rate to play
    MediaTime MediaTimeOfBlocks(std::uint64_t n) const;  // BlocksToMediaTime without 32-bit wrap
    Result RefuseStream();
    void SetUpStream(const StreamSetup& setup);

    // Frames of the output that start within `time` from a buffer's start.
    std::uint32_t FramesStartingWithin(MediaTime time) const;
    // A media time as a stamp at the playback rate.
    MediaTime Stamp(MediaTime mediaTime) const;

    // Room for the bytes of one buffer's blocks, made once and then reused as long as it is
    // large enough: a fresh allocation per buffer costs page faults on large buffers.
    std::uint8_t* ReadRoom(std::uint32_t bytes);

    EngineHost& m_Host;
    sound::WaveFormat m_wfxOutput{};
    sound::SoundDecoder m_Decoder;

    MediaTime m_rtSegmentStart = 0;    // media time of the last start position
    MediaTime m_rtNextSample = 0;      // start of the next buffer in media time, relative to it
    MediaTime m_rtPlayed = 0;          // media time produced since the last start position
    std::uint32_t m_CurrentBlock = 0;  // first block of the next buffer
    std::uint32_t m_BlocksPerBuffer = 512;
    std::int32_t m_LoopCount = 0;   // extra passes through the loop section
    std::int32_t m_LoopPasses = 0;  // wraps to the loop base since the last start position
    bool m_ForceLoop = false;       // repeat the loop section without end
    BlockDecoding* m_BlockDecoding = nullptr;

    double m_dRate = 1.0;
    std::unique_ptr<std::uint8_t[]> m_ReadRoom;
    std::uint32_t m_ReadRoomBytes = 0;
};

}  // namespace engine

#include "engine/PlaybackEngine.inl"
