// A connected engine over the fakes, and a way to play it buffer by buffer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PlaybackEngine.h"
#include "tests/engine/EngineProbe.h"
#include "tests/engine/EngineFakes.h"
#include "fixtures/SoundFixtures.h"

namespace engine_test {

// Stereo PCM: a block is one 4-byte frame. At 40 Hz a buffer is 10 blocks, a quarter second
// (2,500,000 units), and a block lasts 250,000 units, with no rounding anywhere.
inline constexpr std::uint32_t SLOW_RATE = 40;
inline constexpr MediaTime SLOW_BLOCK_TIME = 250'000;

inline fixtures::HeaderParams StereoPcm(std::uint32_t blockCount, std::int32_t loopStart,
                                        std::uint32_t rate = SLOW_RATE) {
    fixtures::HeaderParams p;
    p.codec = sound::CODEC_PCM16;
    p.channels = 2;
    p.samplesPerBlock = 1;
    p.sampleRate = rate;
    p.blockCount = blockCount;
    p.loopStart = loopStart;
    return p;
}

struct Buffer {
    std::uint32_t firstBlock;  // the engine's position when the buffer was asked for
    std::uint32_t blocks;
    MediaTime start, end;
    bool discontinuity;
    bool holdsItsBlocks;  // stereo PCM only: the decoded frames are blocks firstBlock on

    bool operator==(const Buffer&) const = default;
};

inline void PrintTo(const Buffer& b, std::ostream* os) {
    *os << "{" << b.firstBlock << "+" << b.blocks << " @" << b.start << ".." << b.end
        << (b.discontinuity ? " disc" : "") << (b.holdsItsBlocks ? "" : " wrong data") << "}";
}

class EngineTest : public testing::Test {
protected:
    EngineTest() { m_Host.watched = &m_Engine; }

    // Connects a file with header p, playing with loop; m_LoopSettingsAsked counts the
    // times the engine asked for the settings.
    Result Connect(const fixtures::HeaderParams& p, settings::LoopSettings loop = {}) {
        m_Loop = loop;
        m_Reader.head = fixtures::MakeHeader(p);
        m_Reader.dataOffset = p.dataOffset;
        return ConnectAgain();
    }

    // ConnectStream on the reader as it stands, with the settings of the last Connect.
    template <class Reader>
    Result ConnectAgain(Reader* reader) {
        return m_Engine.ConnectStream(reader, [this](const engine::PlaybackEngine&) {
            ++m_LoopSettingsAsked;
            return engine::StreamSetup{m_Loop};
        });
    }
    Result ConnectAgain() { return ConnectAgain(&m_Reader); }

    std::uint32_t BlockBytes() const { return m_Engine.Decoder().OutputBytes(1); }
    bool IsStereoPcm() const {
        const auto& d = m_Engine.Descriptor();
        return d.codec == sound::CODEC_PCM16 && d.channels == 2;
    }

    // One FillSample into a fresh sample the size the filter's allocator would give.
    Buffer FillOne(Result* result = nullptr) {
        FakeSample sample(m_Engine.BufferBytes());
        return FillInto(sample, result);
    }

    Buffer FillInto(FakeSample& sample, Result* result = nullptr) {
        const std::uint32_t first = m_Engine.CurrentBlock();
        const Result r = m_Engine.FillSample(&m_Reader, &sample, m_More);
        if (result != nullptr) *result = r;
        const std::uint32_t blocks = sample.actualLength > 0 ? sample.actualLength / BlockBytes() : 0;
        bool holds = true;
        if (IsStereoPcm()) {
            for (std::uint32_t i = 0; i < blocks; ++i)
                holds = holds && PatternBlock(&sample.buffer[4 * i]) == first + i;
        }
        return {first, blocks, sample.start, sample.end, sample.discontinuity, holds};
    }

    struct Run {
        std::vector<Buffer> buffers;
        int clearedBy = -1;  // index of the buffer that cleared "more"; -1: never
    };

    // Plays from the current position until "more" is cleared or maxBuffers were made.
    Run Play(int maxBuffers) {
        Run run;
        m_More = true;
        for (int i = 0; i < maxBuffers && m_More; ++i) {
            Result r = engine::RESULT_OK;
            run.buffers.push_back(FillOne(&r));
            EXPECT_EQ(r, engine::RESULT_OK) << "buffer " << i;
            if (!m_More) run.clearedBy = i;
        }
        return run;
    }

    settings::LoopSettings m_Loop;
    int m_LoopSettingsAsked = 0;
    RecordingHost m_Host;
    engine::PlaybackEngine m_Engine{m_Host};
    FakeReader m_Reader;
    bool m_More = true;
};

}  // namespace engine_test
