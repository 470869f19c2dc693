#include "tools/decode/PlaybackPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nalodec {
namespace {

std::uint64_t FramesOf(double seconds, std::uint32_t rate) {
    return static_cast<std::uint64_t>(std::llround(seconds * rate));
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The note for a loop option that has no loop section to repeat.
std::string WithoutLoopPoint(const LoopRequest& request) {
    const std::string start = "no loop point; ";
    if (request.forceLoop) return start + "--force-loop plays the stream once";
    if (request.loopCount && *request.loopCount > 0)
        return start + "--loop-count " + std::to_string(*request.loopCount) + " repeats the whole stream";
    if (request.loops && *request.loops != 1)
        return start + "--loops " + Number(*request.loops) + " plays the stream once";
    return {};
}

}  // namespace

std::string PlaybackPlan::Describe(std::uint32_t sampleRate) const {
    if (!frames) return "without end";
    std::string text = Number(passes) + (passes == 1 ? " pass" : " passes");
    if (fadeFrames > 0) text += ", " + Number(static_cast<double>(fadeFrames) / sampleRate) + " s fade";
    return text;
}

PlaybackPlan PlanPlayback(const LoopRequest& request, const StreamFrames& stream) {
    PlaybackPlan plan;
    const std::uint32_t rate = stream.sampleRate;
    std::optional<std::uint64_t> natural;
    std::uint64_t fade = request.fadeSeconds ? FramesOf(*request.fadeSeconds, rate) : 0;

    if (stream.HasLoopPoint() && !request.ignoreLoop) {
        // Every length is cut from the endless loop, so fractions of a pass and a fade
        // running on into the next one need nothing else.
        plan.loop = {0, true};
        plan.passes = request.loops ? *request.loops : request.loopCount ? std::max(*request.loopCount, 0) + 1.0 : 1.0;
        if (request.loops && !request.fadeSeconds) fade = FramesOf(DEFAULT_LOOPED_FADE_SECONDS, rate);
        if (!request.forceLoop) {
            const std::uint64_t intro =
                std::uint64_t{static_cast<std::uint32_t>(stream.loopStart)} * stream.framesPerBlock;
            const std::uint64_t section = stream.Frames() - intro;
            natural = intro + static_cast<std::uint64_t>(std::llround(plan.passes * static_cast<double>(section))) +
                      FramesOf(request.fadeDelaySeconds, rate) + fade;
        }
    } else {
        plan.loop = {request.ignoreLoop ? 0 : request.loopCount.value_or(0), request.forceLoop && !request.ignoreLoop};
        plan.passes = 1 + std::max(plan.loop.count, 0);
        natural = stream.Frames() * static_cast<std::uint64_t>(plan.passes);
        if (!request.ignoreLoop) plan.note = WithoutLoopPoint(request);
    }

    plan.frames = natural;
    if (request.durationSeconds) {
        const std::uint64_t limit = FramesOf(*request.durationSeconds, rate);
        plan.frames = natural ? std::min(*natural, limit) : limit;
    }
    plan.fadeFrames = plan.frames ? std::min(fade, *plan.frames) : 0;
    return plan;
}

}  // namespace nalodec
