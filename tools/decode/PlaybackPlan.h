// What a decode of one stream plays under the loop options: the playback engine's loop
// settings, how many frames in all, how many of the last ones fade out, and what a loop
// option does to a stream without a loop point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/LoopSettings.h"
#include "tools/options/LoopOptions.h"
#include "tools/output/LoopTags.h"

namespace nalodec {

// The stream as the engine plays it: the blocks present, the loop point as stored.
struct StreamFrames {
    std::uint32_t sampleRate;
    std::uint32_t framesPerBlock;
    std::uint32_t blockCount;
    std::int32_t loopStart;

    bool HasLoopPoint() const { return static_cast<std::uint32_t>(loopStart) < blockCount; }
    std::uint64_t Frames() const { return std::uint64_t{blockCount} * framesPerBlock; }
};

struct PlaybackPlan {
    settings::LoopSettings loop;          // what the engine is connected with
    std::optional<std::uint64_t> frames;  // the whole output; nothing for one without end
    std::uint64_t fadeFrames = 0;         // the last of frames, fading to silence
    double passes = 1;                    // through the loop section, for the description
    std::string note;                     // what a loop option does without a loop point; may be empty
    std::optional<KeptLoop> keptLoop;     // the loop point, where the output is the stream played once

    // "2 passes, 10 s fade", "1 pass", "without end"
    std::string Describe(std::uint32_t sampleRate) const;
};

// The stream with a loop point loops on through the engine's forced loop and is cut at
// frames; the fade and its delay play on through the loop after the passes. Without one,
// or with --ignore-loop, the stream plays once (--loop-count repeats it whole, as the
// filter does), and the fade lies over its end. --duration cuts the whole short, and the
// fade then ends with it. An output that is the stream played once, with its loop point
// heeded, keeps that loop point for the file's tags.
PlaybackPlan PlanPlayback(const LoopRequest& request, const StreamFrames& stream);

}  // namespace nalodec
