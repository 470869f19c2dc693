// The white-box tests' way into the engine: states that playback reaches only slowly or not
// at all (a position past the stream, a stamp of their choosing, a predictor history), set
// directly. Hosts read the engine through its accessors and write nothing.
#pragma once

#include <cstdint>

#include "engine/PlaybackEngine.h"

namespace engine {

class PlaybackEngineProbe {
public:
    static void SetCurrentBlock(PlaybackEngine& e, std::uint32_t block) { e.m_CurrentBlock = block; }
    static void SetLoopPasses(PlaybackEngine& e, std::int32_t passes) { e.m_LoopPasses = passes; }
    static void SetSegmentStart(PlaybackEngine& e, MediaTime start) { e.m_rtSegmentStart = start; }
    static void SetNextSampleTime(PlaybackEngine& e, MediaTime start) { e.m_rtNextSample = start; }
    static sound::PredictorHistory& History(PlaybackEngine& e, int channel) { return e.m_Decoder.history[channel]; }
};

}  // namespace engine
