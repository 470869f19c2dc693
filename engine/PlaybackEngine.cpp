/*
 * Translates between media time, block numbers of the looped stream and stored blocks, and keeps
 * the playback position in those terms. SetUpStream fixes the loop count first, because the
 * duration it then hands to the host counts the extra passes. SetStartPosition later scales a time
 * against the duration the host gives back, and folds the resulting block into the loop section.
 * Times go through 128-bit products, so long looped streams do not wrap.
 */
#include "engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/WideMulDiv.h"
#include "sound/MediaTime.h"

namespace engine {

PlaybackEngine::PlaybackEngine(EngineHost& host) : m_Host(host) {}

// Gives null when memory runs out; the recorded size is then 0 and the next call allocates again.
// Growing does not carry the old bytes over, and a request for 0 bytes still gets a valid pointer.
std::uint8_t* PlaybackEngine::ReadRoom(std::uint32_t bytes) {
    if (bytes > m_ReadRoomBytes || !m_ReadRoom) {
        m_ReadRoom.reset(new (std::nothrow) std::uint8_t[std::max<std::uint32_t>(bytes, 1)]);
        m_ReadRoomBytes = m_ReadRoom ? bytes : 0;
    }
    return m_ReadRoom.get();
}

void PlaybackEngine::Disconnect() { m_Decoder.Clear(); }

std::uint32_t PlaybackEngine::LoopBase() const {
    return HasLoopPoint() ? static_cast<std::uint32_t>(m_Decoder.descriptor.loopStart) : 0;
}

// The unsigned cast lets one comparison refuse negative values too: -1 becomes 4294967295, which
// is not below any blockCount. An empty stream has no loop point either.
bool PlaybackEngine::HasLoopPoint() const {
    return static_cast<std::uint32_t>(m_Decoder.descriptor.loopStart) < m_Decoder.descriptor.blockCount;
}

bool PlaybackEngine::HasStream() const {
    return m_Decoder.descriptor.blockCount != 0 && m_Decoder.AverageBytesPerSecond() != 0;
}

std::uint64_t PlaybackEngine::TotalBlocks() const {
    // At most 2^32 + 2^32 * 2^31: 64 bits never wrap.
    const std::uint64_t blocks = m_Decoder.descriptor.blockCount;
    const std::uint64_t extraPasses = static_cast<std::uint64_t>(std::max(m_LoopCount, 0));
    // With 100 blocks, a loop base of 40 and 2 extra passes: 100 + 60 * 2 = 220.
    return blocks + (blocks - LoopBase()) * extraPasses;
}

MediaTime PlaybackEngine::StreamDuration() const { return MediaTimeOfBlocks(TotalBlocks()); }

MediaTime PlaybackEngine::MediaTimeOfBlocks(std::uint64_t n) const {
    const std::uint32_t byteRate = m_Decoder.AverageBytesPerSecond();
    if (byteRate == 0) return 0;
    const std::uint64_t unitsPerBlock = std::uint64_t{m_Decoder.OutputBytes(1)} * sound::MEDIA_UNITS_PER_SECOND;
    const std::uint64_t time = MulDivFloor(n, unitsPerBlock, byteRate);
    return time > static_cast<std::uint64_t>(MAX_MEDIA_TIME) ? MAX_MEDIA_TIME : static_cast<MediaTime>(time);
}

std::uint64_t PlaybackEngine::MediaTimeToBlock(const MediaTime& t) {
    if (t <= 0) return 0;
    const MediaTime duration = m_Host.GetStreamDuration();
    if (duration <= 0) return 0;
    // At the full duration this gives TotalBlocks, one past the last block, which SetStartPosition
    // has to fold back.
    return MulDivFloor(TotalBlocks(), static_cast<std::uint64_t>(t), static_cast<std::uint64_t>(duration));
}

Result PlaybackEngine::SetStartPosition(const MediaTime& start) {
    if (!HasStream()) return RESULT_OK;  // no stream to position in: the position stays

    const MediaTime from = std::max<MediaTime>(start, 0);
    std::uint64_t block = MediaTimeToBlock(from);
    std::int32_t passes = 0;

    // Fold a block beyond the stream back into the loop section, counting the passes, by
    // division: the step is at least 1 since the loop base lies below blockCount.
    const std::uint32_t blockCount = m_Decoder.descriptor.blockCount;
    if (block >= blockCount) {
        const std::uint32_t loopBase = LoopBase();
        const std::uint64_t step = blockCount - loopBase;
        const std::uint64_t beyond = block - blockCount;
        const std::uint64_t folds = beyond / step + 1;
        // With 100 blocks and a loop base of 40, block 230 lies 130 beyond the end: at a step of
        // 60 that is 3 folds, landing on block 40 + 10 = 50. Block 100 itself makes 1 fold and
        // lands on the loop base.
        block = loopBase + beyond % step;
        passes = folds > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(folds);
    }

    m_CurrentBlock = static_cast<std::uint32_t>(block);
    m_LoopPasses = passes;
    m_rtSegmentStart = from;
    m_rtNextSample = 0;
    m_rtPlayed = 0;
    // The history belongs to the blocks decoded before the move, not to those ahead of the new
    // position.
    m_Decoder.ResetHistory();
    return RESULT_OK;
}

std::uint32_t PlaybackEngine::FramesStartingWithin(MediaTime time) const {
    if (time <= 0) return 0;
    // Frame k starts at k * 10^7 / rate: those with k * 10^7 < time * rate count.
    const std::uint64_t scaled = static_cast<std::uint64_t>(time) * m_wfxOutput.nSamplesPerSec;
    // Rounds up, since frame 0 starts at 0 and counts for any positive time. At 44100 Hz frame 1
    // starts at about 226.8 units, so a time of 226 gives 1 frame and 227 gives 2.
    const std::uint64_t frames = (scaled + sound::MEDIA_UNITS_PER_SECOND - 1) / sound::MEDIA_UNITS_PER_SECOND;
    return frames > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(frames);
}

MediaTime PlaybackEngine::Stamp(MediaTime mediaTime) const {
    if (m_dRate == 1.0) return mediaTime;  // exact: a double holds only 53 bits
    const double stamp = static_cast<double>(mediaTime) / m_dRate;
    constexpr double LARGEST = 9.2e18;  // below INT64_MAX, so the conversion is defined
    if (stamp >= LARGEST) return INT64_MAX;
    if (stamp <= -LARGEST) return INT64_MIN;
    return static_cast<MediaTime>(std::llround(stamp));
}

Result PlaybackEngine::RefuseStream() {
    m_Decoder.Clear();
    return RESULT_TYPE_NOT_ACCEPTED;
}

std::uint32_t PlaybackEngine::FramesPerBlock() const {
    const std::uint32_t frameBytes = m_wfxOutput.nBlockAlign;
    return frameBytes != 0 ? m_Decoder.OutputBytes(1) / frameBytes : 0;
}

void PlaybackEngine::SetUpStream(const StreamSetup& setup) {
    // A quarter second of whole blocks, and at least one so that every buffer advances.
    const std::uint32_t quarterSecond = m_wfxOutput.nSamplesPerSec / m_Decoder.descriptor.samplesPerBlock / 4;
    m_BlocksPerBuffer = std::max<std::uint32_t>(setup.blocksPerBuffer != 0 ? setup.blocksPerBuffer : quarterSecond, 1);
    m_BlockDecoding = setup.blockDecoding;

    const settings::LoopSettings& loop = setup.loop;

    m_LoopCount = std::max(loop.count, 0);  // a negative count plays no extra pass
    m_ForceLoop = loop.forceLoop;
    // An endless loop has no finite total, so the duration covers a single pass through the
    // stream.
    if (m_ForceLoop) m_LoopCount = 0;

    m_Host.SetStreamDuration(StreamDuration());
    SetStartPosition(0);
}

}  // namespace engine
