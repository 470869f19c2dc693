// What the element adds to the engine, without GStreamer: frame-exact positions (a seek
// lands on its frame, not on its block's first one; a stop cuts after its last frame),
// the bytes the next buffer will read (for push mode), and a stream cut off before the
// end its header claims, which plays its whole blocks and then ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/PlaybackEngine.h"
#include "gstreamer/ByteReader.h"
#include "settings/LoopSettings.h"

namespace nalogst {

inline constexpr std::uint64_t NO_STOP_FRAME = UINT64_MAX;

struct ByteRange {
    std::uint64_t offset;
    std::uint32_t length;
};

// One filled buffer: its bytes start skipBytes into the memory given to Fill.
struct FilledBuffer {
    std::uint32_t skipBytes = 0;
    std::uint32_t bytes = 0;
    std::uint64_t firstFrame = 0;  // frame index of the looped stream
    bool discontinuity = false;
    bool ended = false;  // nothing follows: the last pass's end or the stop was reached
    // The stream ended before the end its header claims: bytes holds only its whole blocks.
    bool cutOff = false;
    std::uint64_t blocksPresent = 0;  // of the pass that was cut off, when cutOff
};

// A stream whose size is known to end before the end its header claims.
struct CutOffStream {
    std::uint32_t claimedBlocks = 0;
    std::uint32_t presentBlocks = 0;
    std::int32_t lostLoopPoint = sound::NO_LOOP_POINT;  // the loop point, when it lies in the missing part
};

// Where the bytes of a play from a frame begin in the file, worked out from the stream's
// layout alone, so that a thread other than the streaming one may ask (a seek in push mode
// asks upstream for them). Copied out of a connected StreamPlayback.
struct SeekMap {
    std::uint64_t dataOffset = 0;
    std::uint64_t blockBytes = 0;
    std::uint64_t blockCount = 0;
    std::uint64_t loopBase = 0;
    std::uint64_t framesPerBlock = 0;
    std::uint64_t extraPasses = 0;  // through the loop section; UINT64_MAX without end

    // The file offset of the frame's block in its pass; while passes through the loop
    // section follow that pass, no later than the loop section's start, whose bytes every
    // later pass reads again (they are kept, as from the stream's start).
    std::uint64_t FirstByteFor(std::uint64_t frame) const;
};

class StreamPlayback final : private engine::EngineHost {
public:
    StreamPlayback();

    // The engine's connection: RESULT_OK, or RESULT_TYPE_NOT_ACCEPTED with RefusalText
    // saying why. With the stream's size, a stream that ends before the end its header claims
    // plays as the whole blocks it holds, looped as asked (without its loop point when that
    // lies in the missing part), as nalodec decode --allow-truncated plays it; without, it
    // ends where its bytes do.
    engine::Result Connect(ByteReader& reader, const settings::LoopSettings& loop,
                           std::optional<std::uint64_t> streamBytes = std::nullopt);
    const std::optional<CutOffStream>& CutOff() const { return m_CutOff; }
    const std::string& RefusalText() const { return m_Refusal; }
    bool IsConnected() const { return m_Connected; }
    const engine::PlaybackEngine& Engine() const { return m_Engine; }

    std::uint32_t Rate() const;
    std::uint32_t Channels() const;
    std::uint32_t BytesPerFrame() const;
    std::uint32_t BufferBytes() const;  // room a buffer needs
    // Frames of the looped stream; none when it repeats without end.
    std::optional<std::uint64_t> TotalFrames() const;
    // The sound data's rate in bits per second, as the file holds it.
    std::uint64_t FileBitrate() const;

    // Where the next buffer starts, and moving it to any frame (beyond the end: nothing
    // more is played). Clears the predictors as every start does.
    std::uint64_t NextFrame() const { return m_NextFrame; }
    void Seek(std::uint64_t frame);
    // Production ends before this frame (NO_STOP_FRAME: at the end of the last pass). A stop
    // moved on after one was reached plays on from the frame it was reached at.
    void SetStopFrame(std::uint64_t frame);
    bool Ended() const;

    // The file bytes the next Fill reads, and the first offset any later Fill may read
    // (the loop section's start while passes through it remain).
    ByteRange NextRead() const;
    std::uint64_t KeepFrom() const;
    SeekMap MakeSeekMap() const;

    // One buffer into memory (BufferBytes() of room).
    engine::Result Fill(ByteReader& reader, std::uint8_t* memory, std::uint32_t room, FilledBuffer& filled);

private:
    void SetStreamDuration(engine::MediaTime duration) override { m_Duration = duration; }
    engine::MediaTime GetStreamDuration() override { return m_Duration; }
    engine::MediaTime GetStopPosition() override { return engine::PlaybackEngine::NO_STOP; }

    std::string DescribeRefusal(ByteReader& reader);
    // The header of a stream of streamBytes, cut down to the blocks it holds; false when it
    // needs none (or nothing of it can be played).
    bool CutDownHeader(ByteReader& reader, std::uint64_t streamBytes, std::uint8_t* header);

    engine::PlaybackEngine m_Engine;
    sound::SoundDecoder m_Layout;  // the connected descriptor, for its block sizes
    engine::MediaTime m_Duration = 0;
    bool m_Connected = false;
    bool m_Finished = false;   // the engine gave its last buffer
    bool m_CutAtStop = false;  // the last buffer was cut at the stop: the engine is beyond it
    std::string m_Refusal;
    std::optional<CutOffStream> m_CutOff;
    // Served in place of the file's header while connecting a cut-off stream.
    std::uint8_t m_Header[sound::STREAM_DESCRIPTOR_BYTES] = {};
    std::uint64_t m_NextFrame = 0;
    std::uint64_t m_SkipFrames = 0;  // frames before the seek's own in the next buffer
    std::uint64_t m_StopFrame = NO_STOP_FRAME;
};

}  // namespace nalogst
