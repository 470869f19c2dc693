/*
 * Plays one stream through the engine and counts its output in frames, so that seeks and the stop
 * fall on exact frames although the engine starts at whole blocks. Connect comes first and reads
 * the header, swapping in a shortened one when the stream is known to be cut off. After that
 * NextRead tells which bytes the next Fill wants, KeepFrom from where bytes must be held, and Fill
 * decodes into the caller's memory and trims the result. Seek, SetStopFrame and Fill share the
 * position in m_NextFrame, with m_SkipFrames and m_CutAtStop carrying over what the next call must
 * settle.
 */
#include "gstreamer/StreamPlayback.h"

#include <algorithm>
#include <cstring>

#include "engine/WideMulDiv.h"
#include "gstreamer/HeaderFaultText.h"

namespace nalogst {
namespace {

// The engine's reader for one buffer, noting how many bytes the stream still had.
class CountingReader {
public:
    explicit CountingReader(ByteReader& reader) : m_Reader(reader) {}

    engine::Result SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) {
        std::int32_t delivered = 0;
        const engine::Result result = m_Reader.Read(position, length, buffer, delivered);
        // Overwritten by each read, so Short and Delivered tell of the last one.
        m_Short = result == engine::RESULT_FALSE;
        m_Delivered = delivered;
        return result;
    }

    bool Short() const { return m_Short; }
    std::int32_t Delivered() const { return m_Delivered; }

private:
    ByteReader& m_Reader;
    bool m_Short = false;
    std::int32_t m_Delivered = 0;
};

// The engine's sample over memory the element owns (a mapped GstBuffer).
class MemorySample {
public:
    MemorySample(std::uint8_t* memory, std::uint32_t room) : m_Memory(memory), m_Room(room) {}

    void SetDiscontinuity(int discontinuity) { m_Discontinuity = discontinuity != 0; }
    // A length beyond the room is refused and leaves the old one, so Length never exceeds the
    // memory given.
    engine::Result SetActualDataLength(std::int32_t length) {
        if (length < 0 || static_cast<std::uint32_t>(length) > m_Room) return engine::RESULT_FAIL;
        m_Length = static_cast<std::uint32_t>(length);
        return engine::RESULT_OK;
    }
    engine::Result GetPointer(std::uint8_t** pointer) {
        *pointer = m_Memory;
        return engine::RESULT_OK;
    }
    void SetTime(std::int64_t*, std::int64_t*) {}  // stamps are counted in frames instead

    std::uint32_t Length() const { return m_Length; }
    bool Discontinuity() const { return m_Discontinuity; }

private:
    std::uint8_t* m_Memory;
    std::uint32_t m_Room;
    std::uint32_t m_Length = 0;
    bool m_Discontinuity = false;
};

// The stream's bytes with another header in place of its own (the stream is known to hold
// all 48 header bytes).
class HeaderInPlaceReader final : public ByteReader {
public:
    HeaderInPlaceReader(ByteReader& reader, const std::uint8_t* header) : m_Reader(reader), m_Header(header) {}

    engine::Result Read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                        std::int32_t& delivered) override {
        delivered = 0;
        if (position < 0 || length < 0) return engine::RESULT_FAIL;
        if (position >= std::int64_t{sound::STREAM_DESCRIPTOR_BYTES})
            return m_Reader.Read(position, length, buffer, delivered);
        const auto from = static_cast<std::size_t>(position);
        // A read may straddle the end of the header: 20 bytes from position 40 take 8 from
        // m_Header and 12 from the reader at offset 48, and delivered adds up both parts.
        const std::size_t head = std::min<std::size_t>(sound::STREAM_DESCRIPTOR_BYTES - from, length);
        std::memcpy(buffer, m_Header + from, head);
        delivered = static_cast<std::int32_t>(head);
        if (head == static_cast<std::size_t>(length)) return engine::RESULT_OK;
        std::int32_t more = 0;
        const engine::Result result = m_Reader.Read(sound::STREAM_DESCRIPTOR_BYTES,
                                                    length - static_cast<std::int32_t>(head), buffer + head, more);
        delivered += more;
        return result;
    }

private:
    ByteReader& m_Reader;
    const std::uint8_t* m_Header;
};

}  // namespace

StreamPlayback::StreamPlayback() : m_Engine(*this) {}

// Returns true only when header was rewritten to claim fewer blocks, with m_CutOff telling what
// was lost. On false the caller reads the stream as it stands, so a header that is too short or
// unplayable is left for the engine to refuse.
bool StreamPlayback::CutDownHeader(ByteReader& reader, std::uint64_t streamBytes, std::uint8_t* header) {
    std::int32_t delivered = 0;
    if (reader.Read(0, sound::STREAM_DESCRIPTOR_BYTES, header, delivered) != engine::RESULT_OK) return false;
    const sound::SoundFileKind kind = sound::RecogniseSoundFile(header);
    sound::SoundDecoder decoder;
    const bool loaded = kind == sound::SoundFileKind::SeWave      ? decoder.LoadSeWaveHeader(header)
                        : kind == sound::SoundFileKind::BgmStream ? decoder.LoadBgmStreamHeader(header)
                                                                  : false;
    if (!loaded || decoder.PlaybackFault() != sound::DescriptorFault::None) return false;

    sound::StreamDescriptor& stream = decoder.descriptor;
    const std::uint64_t blockBytes = decoder.FileBytes(1);
    // Whole blocks alone count as present. With data at 48, blocks of 100 bytes and a stream of
    // 5098 bytes, 5050 bytes of data give 50 blocks, whatever larger number the header claims.
    const std::uint64_t dataBytes = streamBytes > stream.dataOffset ? streamBytes - stream.dataOffset : 0;
    const std::uint64_t present = std::min<std::uint64_t>(dataBytes / blockBytes, stream.blockCount);
    // Nothing missing, or nothing to play: the stream is read as it stands.
    if (present == stream.blockCount || present == 0) return false;

    CutOffStream cutOff;
    cutOff.claimedBlocks = stream.blockCount;
    cutOff.presentBlocks = static_cast<std::uint32_t>(present);
    stream.blockCount = cutOff.presentBlocks;
    // A loop start at or past the new end would point outside the stream, so the loop is dropped:
    // with 50 blocks present, 49 stays and 50 goes.
    if (stream.loopStart != sound::NO_LOOP_POINT && static_cast<std::uint32_t>(stream.loopStart) >= present) {
        cutOff.lostLoopPoint = stream.loopStart;
        stream.loopStart = sound::NO_LOOP_POINT;
    }
    if (kind == sound::SoundFileKind::SeWave) {
        sound::WriteSeWaveHeader(stream, header);
    } else {
        sound::WriteBgmStreamHeader(stream, header);
    }
    m_CutOff = cutOff;
    return true;
}

engine::Result StreamPlayback::Connect(ByteReader& reader, const settings::LoopSettings& loop,
                                       std::optional<std::uint64_t> streamBytes) {
    // Cleared before anything can fail, so that after a refused stream MakeSeekMap gives an empty
    // map and no cut-off from an earlier stream remains.
    m_Connected = false;
    m_Refusal.clear();
    m_CutOff.reset();
    const auto chooseSetup = [&loop](const engine::PlaybackEngine&) {
        engine::StreamSetup setup;
        setup.loop = loop;
        return setup;
    };
    // Holds a pointer to m_Header, so it serves what CutDownHeader writes there on the next line.
    // Without a known stream length nothing is cut down.
    HeaderInPlaceReader cutDown(reader, m_Header);
    const bool cut = streamBytes && CutDownHeader(reader, *streamBytes, m_Header);
    const engine::Result result =
        cut ? m_Engine.ConnectStream(&cutDown, chooseSetup) : m_Engine.ConnectStream(&reader, chooseSetup);
    if (engine::Failed(result)) {
        m_CutOff.reset();
        // Reads the stream's own header again, not the shortened copy, so the text describes what
        // the file really holds.
        m_Refusal = DescribeRefusal(reader);
        return result;
    }
    // m_Layout turns block counts into file bytes for the methods below, so it must hold the
    // descriptor the engine accepted, with the block count already cut down.
    m_Layout.descriptor = m_Engine.Descriptor();
    m_Connected = true;
    m_Finished = false;
    m_NextFrame = 0;
    m_SkipFrames = 0;
    return result;
}

std::string StreamPlayback::DescribeRefusal(ByteReader& reader) {
    std::uint8_t header[sound::STREAM_DESCRIPTOR_BYTES] = {};
    std::int32_t delivered = 0;
    const engine::Result read = reader.Read(0, sizeof header, header, delivered);
    // A short read is no failure here: the bytes that did not come stay zero, and the delivered
    // count tells DescribeHeader how many are real.
    if (engine::Failed(read)) return "the header could not be read";
    return DescribeHeader(header, static_cast<std::uint32_t>(delivered));
}

std::uint32_t StreamPlayback::Rate() const { return m_Engine.OutputFormat().nSamplesPerSec; }
std::uint32_t StreamPlayback::Channels() const { return m_Engine.OutputFormat().nChannels; }
std::uint32_t StreamPlayback::BytesPerFrame() const { return m_Engine.OutputFormat().nBlockAlign; }
std::uint32_t StreamPlayback::BufferBytes() const { return m_Engine.BufferBytes(); }

// No value means the stream loops without end; Ended and Seek then have no total to check against.
std::optional<std::uint64_t> StreamPlayback::TotalFrames() const {
    if (m_Engine.ForceLoop() && m_Engine.HasLoopPoint()) return std::nullopt;
    return engine::MulDivFloor(m_Engine.TotalBlocks(), m_Engine.FramesPerBlock(), 1);
}

std::uint64_t StreamPlayback::FileBitrate() const {
    const std::uint32_t frames = m_Engine.FramesPerBlock();
    if (frames == 0) return 0;
    // Multiplies before dividing to keep precision: 36 bytes for 32 frames at 44100 Hz give 36 * 8
    // * 44100 / 32 = 396900 bits per second. The header is not counted.
    return std::uint64_t{m_Layout.FileBytes(1)} * 8 * Rate() / frames;
}

bool StreamPlayback::Ended() const {
    if (m_Finished || m_NextFrame >= m_StopFrame) return true;
    const std::optional<std::uint64_t> total = TotalFrames();
    return total && m_NextFrame >= *total;
}

void StreamPlayback::SetStopFrame(std::uint64_t frame) {
    m_StopFrame = frame;
    // The engine filled past the old stop; it starts again at the frame playback reached.
    if (m_CutAtStop && frame > m_NextFrame) Seek(m_NextFrame);
}

// Frames are counted through the loop passes, as in TotalFrames. A frame at or past the total
// finishes playback without moving the engine.
void StreamPlayback::Seek(std::uint64_t frame) {
    m_NextFrame = frame;
    m_SkipFrames = 0;
    m_Finished = false;
    m_CutAtStop = false;
    const std::optional<std::uint64_t> total = TotalFrames();
    const std::uint32_t framesPerBlock = m_Engine.FramesPerBlock();
    if ((total && frame >= *total) || framesPerBlock == 0) {
        m_Finished = true;
        return;
    }
    // The engine starts at whole blocks: aim at the middle of the frame's block, so that its
    // rounding of time to block cannot land on a neighbour, and drop the frames before ours.
    const std::uint64_t block = frame / framesPerBlock;
    // Dividing this by the byte rate gives a block's length in media time. It stays undivided so
    // that MulDivFloor rounds once for the whole distance instead of once per block.
    const std::uint64_t unitsPerBlock = std::uint64_t{BytesPerFrame()} * framesPerBlock * sound::MEDIA_UNITS_PER_SECOND;
    const std::uint64_t byteRate = m_Engine.OutputFormat().nAvgBytesPerSec;
    const std::uint64_t blockStart = engine::MulDivFloor(block, unitsPerBlock, byteRate);
    const std::uint64_t halfBlock = unitsPerBlock / (2 * byteRate);
    // The start is limited before the half block is added, so the sum cannot exceed
    // MAX_MEDIA_TIME.
    const std::uint64_t time = std::min<std::uint64_t>(blockStart, engine::MAX_MEDIA_TIME - halfBlock) + halfBlock;
    m_Engine.SetStartPosition(static_cast<engine::MediaTime>(time));
    // With 1024 frames per block, frame 2500 lies in block 2, which starts at 2048, so Fill has
    // 452 frames to drop.
    m_SkipFrames = frame % framesPerBlock;
}

ByteRange StreamPlayback::NextRead() const {
    // As the engine computes it, in its 32-bit file offsets.
    const sound::StreamDescriptor& stream = m_Engine.Descriptor();
    const std::uint32_t first = m_Engine.CurrentBlock();
    // At or past the last block nothing is left, and the range returned has length zero.
    const std::uint32_t left = first < stream.blockCount ? stream.blockCount - first : 0;
    const std::uint32_t perBuffer = std::max<std::uint32_t>(m_Engine.BlocksPerBuffer(), 1);
    const std::uint32_t blocks = std::min(perBuffer, left);
    return {std::uint32_t{m_Layout.FileBytes(first) + stream.dataOffset}, m_Layout.FileBytes(blocks)};
}

// While another loop pass is to come, playback will jump back to the loop start, so bytes from
// there on must be held even when the next read lies far beyond them.
std::uint64_t StreamPlayback::KeepFrom() const {
    const std::uint64_t next = NextRead().offset;
    const bool passesLeft =
        (m_Engine.ForceLoop() && m_Engine.HasLoopPoint()) || m_Engine.LoopPasses() < m_Engine.LoopCount();
    if (!passesLeft) return next;
    const std::uint32_t loopStart = m_Layout.FileBytes(m_Engine.LoopBase()) + m_Engine.Descriptor().dataOffset;
    return std::min<std::uint64_t>(next, loopStart);
}

// Gives the earliest file offset needed to play on from frame, by the same rule as KeepFrom but
// without asking the engine. The frame is not checked against the stream's end.
std::uint64_t SeekMap::FirstByteFor(std::uint64_t frame) const {
    if (framesPerBlock == 0 || blockCount <= loopBase) return dataOffset;
    std::uint64_t block = frame / framesPerBlock;
    std::uint64_t pass = 0;
    if (block >= blockCount) {
        // Unrolls the loop: with 10 blocks and loop base 4 a pass adds 6, so block 17 is 7 beyond
        // the end, which makes pass 2 and block 4 + 1 = 5.
        const std::uint64_t beyond = block - blockCount;
        pass = 1 + beyond / (blockCount - loopBase);
        block = loopBase + beyond % (blockCount - loopBase);
    }
    // A later pass returns to the loop base, so reading must start no later than there: in that
    // example block 4 with 3 extra passes, but block 5 with 2.
    if (pass < extraPasses) block = std::min(block, loopBase);
    return dataOffset + block * blockBytes;
}

SeekMap StreamPlayback::MakeSeekMap() const {
    SeekMap map;
    if (!m_Connected) return map;
    map.dataOffset = m_Engine.Descriptor().dataOffset;
    map.blockBytes = m_Layout.FileBytes(1);
    map.blockCount = m_Engine.Descriptor().blockCount;
    map.loopBase = m_Engine.LoopBase();
    map.framesPerBlock = m_Engine.FramesPerBlock();
    const bool endless = m_Engine.ForceLoop() && m_Engine.HasLoopPoint();
    // The largest value keeps an endless loop's pass below extraPasses; a negative loop count is
    // taken as no extra pass.
    map.extraPasses = endless ? UINT64_MAX : static_cast<std::uint64_t>(std::max(m_Engine.LoopCount(), 0));
    return map;
}

// A call after the end returns RESULT_FALSE and leaves memory alone, while the buffer that reaches
// the end returns RESULT_OK with ended set. A failed read returns before m_NextFrame moves.
engine::Result StreamPlayback::Fill(ByteReader& reader, std::uint8_t* memory, std::uint32_t room,
                                    FilledBuffer& filled) {
    filled = FilledBuffer{};
    filled.firstFrame = m_NextFrame;
    if (Ended()) {
        filled.ended = true;
        return engine::RESULT_FALSE;
    }

    // Taken before FillSample, since blocksPresent below counts from the block where this read
    // began.
    const std::uint32_t blockInPass = m_Engine.CurrentBlock();
    CountingReader counting(reader);
    MemorySample sample(memory, room);
    bool more = true;
    const engine::Result result = m_Engine.FillSample(&counting, &sample, more);
    if (engine::Failed(result)) return result;

    const std::uint32_t bytesPerFrame = BytesPerFrame();
    std::uint64_t frames = sample.Length() / bytesPerFrame;
    if (counting.Short()) {
        // Only whole blocks count: the rest of a block cut off would decode as noise or silence.
        const std::uint32_t blockBytes = m_Layout.FileBytes(1);
        // 250 bytes delivered of 100-byte blocks make 2 whole blocks, and the frames are limited
        // to what those two hold.
        const std::uint64_t present = blockBytes ? static_cast<std::uint64_t>(counting.Delivered()) / blockBytes : 0;
        frames = std::min<std::uint64_t>(frames, present * m_Engine.FramesPerBlock());
        filled.cutOff = true;
        filled.blocksPresent = blockInPass + present;
        more = false;
    }

    // What Seek left to drop may exceed this buffer; the rest then stays in m_SkipFrames for the
    // next call and this one yields no frames.
    const std::uint64_t skip = std::min(m_SkipFrames, frames);
    m_SkipFrames -= skip;
    std::uint64_t count = frames - skip;
    m_CutAtStop = false;
    // From frame 2500, a buffer of 2048 frames less 452 skipped would reach 4096; a stop at 3000
    // cuts the 1596 remaining to 500.
    if (m_StopFrame != NO_STOP_FRAME && count > 0 && m_NextFrame + count > m_StopFrame) {
        count = m_StopFrame > m_NextFrame ? m_StopFrame - m_NextFrame : 0;
        m_CutAtStop = true;
    }

    filled.skipBytes = static_cast<std::uint32_t>(skip * bytesPerFrame);
    filled.bytes = static_cast<std::uint32_t>(count * bytesPerFrame);
    filled.discontinuity = sample.Discontinuity();
    // Skipped frames are not added, because Seek already set m_NextFrame to the frame after them.
    m_NextFrame += count;
    // A cut at the stop is not the end of the stream: frames beyond it can still be played once
    // SetStopFrame moves the stop on.
    m_Finished = !more && !m_CutAtStop;
    filled.ended = Ended();
    return engine::RESULT_OK;
}

}  // namespace nalogst
