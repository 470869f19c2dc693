// Any bytes as a stream pushed to the GStreamer element, in chunks whose sizes the input
// also chooses, with any loop setting and a seek (the push side starting again at the bytes
// a seek upstream would give): what the element's push path plays (the
// pushed store, the reads it waits for, what it drops) must be what pulling the same bytes
// plays, and a stream that ends early gives only whole blocks. A mismatch stops the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gstreamer/PushedBytes.h"
#include "gstreamer/StreamPlayback.h"

namespace {

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

constexpr int MAX_BUFFERS = 64;  // a forced loop plays for ever; a few passes are enough

class MemoryReader final : public nalogst::ByteReader {
public:
    MemoryReader(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}
    engine::Result Read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                        std::int32_t& delivered) override {
        delivered = 0;
        if (position < 0 || length < 0) return engine::RESULT_FAIL;
        const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(position), m_Size);
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), m_Size - at);
        if (count > 0) std::memcpy(buffer, m_Data + at, count);
        delivered = static_cast<std::int32_t>(count);
        return count == static_cast<std::size_t>(length) ? engine::RESULT_OK : engine::RESULT_FALSE;
    }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
};

struct Played {
    std::vector<std::uint8_t> pcm;
    int buffers = 0;
};

bool FillOne(nalogst::StreamPlayback& playback, nalogst::ByteReader& reader, Played& played) {
    std::vector<std::uint8_t> room(playback.BufferBytes());
    nalogst::FilledBuffer filled;
    if (engine::Failed(playback.Fill(reader, room.data(), static_cast<std::uint32_t>(room.size()), filled)))
        return false;
    Require(filled.skipBytes + std::uint64_t{filled.bytes} <= room.size());
    Require(filled.bytes % playback.BytesPerFrame() == 0);
    played.pcm.insert(played.pcm.end(), room.begin() + filled.skipBytes,
                      room.begin() + filled.skipBytes + filled.bytes);
    ++played.buffers;
    return !filled.ended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::size_t chunk = 1 + (data[0] | data[1] << 8) % 4096;
    const settings::LoopSettings loop{data[2] & 3, (data[2] & 4) != 0};
    const std::uint64_t seekFrame = data[3] & 0x80 ? static_cast<std::uint64_t>(data[3] & 0x7F) * 97 : 0;
    data += 4;
    size -= 4;

    MemoryReader whole(data, size);
    nalogst::StreamPlayback pulled;
    const bool accepted = !engine::Failed(pulled.Connect(whole, loop));
    Played fromPull;
    if (accepted) {
        pulled.Seek(seekFrame);
        while (fromPull.buffers < MAX_BUFFERS && !pulled.Ended() && FillOne(pulled, whole, fromPull)) {
        }
    }

    // The push side connects on the header, then, for a seek, starts again where a seek
    // upstream would: at the bytes the seek map names.
    nalogst::PushedBytes pushed;
    nalogst::StreamPlayback pushing;
    Played fromPush;
    const std::size_t headerBytes = std::min<std::size_t>(size, sound::STREAM_DESCRIPTOR_BYTES);
    pushed.Append(data, headerBytes);
    const bool connected = !engine::Failed(pushing.Connect(pushed, loop));
    Require(connected == accepted);
    if (!connected) return 0;
    std::size_t at = headerBytes;
    if (seekFrame > 0) {
        const std::uint64_t from = pushing.MakeSeekMap().FirstByteFor(seekFrame);
        pushed.RestartAt(from);
        at = static_cast<std::size_t>(std::min<std::uint64_t>(from, size));
    }
    pushing.Seek(seekFrame);
    bool stopped = false;
    for (; !stopped; at += chunk) {
        const bool last = at + chunk >= size;
        if (at < size) pushed.Append(data + at, std::min(chunk, size - at));
        while (fromPush.buffers < MAX_BUFFERS && !pushing.Ended()) {
            const nalogst::ByteRange next = pushing.NextRead();
            if (!last && !pushed.Holds(next.offset, next.length)) break;
            if (!FillOne(pushing, pushed, fromPush)) {
                stopped = true;
                break;
            }
            pushed.DiscardBefore(pushing.KeepFrom());
        }
        if (fromPush.buffers >= MAX_BUFFERS || pushing.Ended()) stopped = true;
        pushed.DiscardBefore(pushing.KeepFrom());
        if (last) stopped = true;
    }
    Require(fromPush.pcm == fromPull.pcm);
    return 0;
}
