// Stand-ins for the engine's outside world: a reader over a made-up file, a sample over a
// plain buffer, and a host that records what the engine asks of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/PlaybackEngine.h"
#include "sound/ByteOrder.h"
#include "sound/StreamDescriptor.h"

namespace engine_test {

using engine::MediaTime;
using engine::Result;

inline constexpr Result S_FALSE_RESULT = engine::RESULT_FALSE;
inline constexpr Result READ_FAILURE = static_cast<Result>(0x80070017u);  // a device error code

// Sound data whose every 32-bit word holds its own index, so a decoded stereo PCM block
// tells which block it was. The key keeps the words away from zero, which is silence.
inline constexpr std::uint32_t PATTERN_KEY = 0xA5A5A5A5u;

inline std::uint8_t PatternByte(std::uint64_t dataPosition) {
    const auto word = static_cast<std::uint32_t>(dataPosition / 4) ^ PATTERN_KEY;
    return static_cast<std::uint8_t>(word >> (8 * (dataPosition % 4)));
}

// The block index that a decoded stereo PCM block (4 bytes) came from.
inline std::uint32_t PatternBlock(const std::uint8_t* block) { return sound::ReadU32LE(block) ^ PATTERN_KEY; }

struct ReadCall {
    std::int64_t position;
    std::int32_t length;
    bool operator==(const ReadCall&) const = default;
};

// A file of `size` bytes: `head` first (the header), then pattern data from dataOffset on.
// Like the system's async reader, a read across the end copies what exists, leaves the rest
// of the buffer untouched and answers S_FALSE.
class FakeReader {
public:
    std::vector<std::uint8_t> head;
    std::uint64_t dataOffset = sound::STREAM_DESCRIPTOR_BYTES;
    std::uint64_t size = UINT64_MAX;
    std::vector<ReadCall> calls;
    int failAtCall = -1;  // index into calls of the read that fails
    Result failure = READ_FAILURE;

    Result SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) {
        calls.push_back({position, length});
        if (static_cast<int>(calls.size()) - 1 == failAtCall) return failure;
        const auto from = static_cast<std::uint64_t>(position);
        for (std::int32_t i = 0; i < length; ++i) {
            const std::uint64_t at = from + static_cast<std::uint64_t>(i);
            if (at >= size) return S_FALSE_RESULT;
            buffer[i] = at < head.size() ? head[at] : at >= dataOffset ? PatternByte(at - dataOffset) : 0;
        }
        return engine::RESULT_OK;
    }
};

// A sample over its own buffer, filled with a marker byte so that unwritten bytes show.
class FakeSample {
public:
    static constexpr std::uint8_t UNWRITTEN = 0xEE;

    explicit FakeSample(std::size_t capacity = 0) : buffer(capacity, UNWRITTEN) {}

    std::vector<std::uint8_t> buffer;
    std::vector<std::string> calls;
    bool discontinuity = false;
    std::int32_t actualLength = -1;
    bool timeSet = false;
    MediaTime start = -1, end = -1;
    Result lengthResult = engine::RESULT_OK;
    Result pointerResult = engine::RESULT_OK;

    Result SetDiscontinuity(int flag) {
        calls.push_back("discontinuity");
        discontinuity = flag != 0;
        return engine::RESULT_OK;
    }
    Result SetActualDataLength(std::int32_t length) {
        calls.push_back("length");
        if (engine::Failed(lengthResult)) return lengthResult;
        actualLength = length;
        return engine::RESULT_OK;
    }
    Result GetPointer(std::uint8_t** pointer) {
        calls.push_back("pointer");
        if (engine::Failed(pointerResult)) return pointerResult;
        if (static_cast<std::size_t>(actualLength) > buffer.size()) buffer.resize(actualLength, UNWRITTEN);
        *pointer = buffer.data();
        return engine::RESULT_OK;
    }
    Result SetTime(MediaTime* startTime, MediaTime* endTime) {
        calls.push_back("time");
        timeSet = true;
        start = *startTime;
        end = *endTime;
        return engine::RESULT_OK;
    }
};

// Holds the duration as the seeking pin does and records each call, with the engine's
// position at that moment.
class RecordingHost : public engine::EngineHost {
public:
    struct Call {
        std::string what;
        std::uint32_t blockThen;
        bool operator==(const Call&) const = default;
    };

    const engine::PlaybackEngine* watched = nullptr;
    MediaTime duration = engine::MAX_MEDIA_TIME;
    int durationsSet = 0;
    std::vector<Call> calls;

    void SetStreamDuration(MediaTime d) override {
        Record("set duration");
        duration = d;
        ++durationsSet;
    }
    MediaTime GetStreamDuration() override {
        Record("get duration");
        return duration;
    }
    // Asked for every buffer: not recorded.
    MediaTime stop = engine::PlaybackEngine::NO_STOP;
    MediaTime GetStopPosition() override { return stop; }

private:
    void Record(std::string what) { calls.push_back({std::move(what), watched ? watched->CurrentBlock() : 0}); }
};

}  // namespace engine_test
