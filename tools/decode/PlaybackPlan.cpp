#include "tools/decode/PlaybackPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/base/UsageError.h"

namespace nalodec {
namespace {

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::uint64_t FramesOf(double seconds, std::uint32_t rate) {
    return static_cast<std::uint64_t>(std::llround(seconds * rate));
}

// The longest play the tool counts: every frame count, byte size and media time of it fits
// in 64 bits at any rate and channel count. A stream played once is always counted, as
// long as its header claims.
constexpr double MAX_PLAYED_SECONDS = 1e9;
constexpr double MAX_PLAYED_FRAMES = 0x1p56;

bool CountablePlay(double frames, std::uint32_t rate, const StreamFrames& stream) {
    return frames <=
           std::max(std::min(MAX_PLAYED_SECONDS * rate, MAX_PLAYED_FRAMES), static_cast<double>(stream.Frames()));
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
    // The natural length first counted in a double, which cannot overflow: the exact count
    // in whole numbers is made only for a play the tool counts, and stands at the most
    // for one beyond, which a --duration may still cut short.
    double approximate = 0;
    const auto exactUnlessTooLong = [&](auto exact) {
        return CountablePlay(approximate, rate, stream) ? exact() : std::numeric_limits<std::uint64_t>::max();
    };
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
            approximate = static_cast<double>(intro) + plan.passes * static_cast<double>(section) +
                          request.fadeDelaySeconds * rate + static_cast<double>(fade);
            natural = exactUnlessTooLong([&] {
                return intro + static_cast<std::uint64_t>(std::llround(plan.passes * static_cast<double>(section))) +
                       FramesOf(request.fadeDelaySeconds, rate) + fade;
            });
        }
    } else {
        plan.loop = {request.ignoreLoop ? 0 : request.loopCount.value_or(0), request.forceLoop && !request.ignoreLoop};
        plan.passes = 1 + std::max<double>(plan.loop.count, 0);
        approximate = static_cast<double>(stream.Frames()) * plan.passes;
        natural = exactUnlessTooLong([&] { return stream.Frames() * static_cast<std::uint64_t>(plan.passes); });
        if (!request.ignoreLoop) plan.note = WithoutLoopPoint(request);
    }

    plan.frames = natural;
    if (request.durationSeconds) {
        const std::uint64_t limit = FramesOf(*request.durationSeconds, rate);
        plan.frames = natural ? std::min(*natural, limit) : limit;
        approximate = natural ? std::min(approximate, static_cast<double>(limit)) : static_cast<double>(limit);
    }
    if (plan.frames && !CountablePlay(approximate, rate, stream))
        throw UsageError("", "the loop options ask for a play of more than " + Number(MAX_PLAYED_SECONDS) +
                                 " s (about 31 years), more than the tool counts");
    plan.fadeFrames = plan.frames ? std::min(fade, *plan.frames) : 0;
    if (stream.HasLoopPoint() && !request.ignoreLoop && plan.frames == stream.Frames() && plan.fadeFrames == 0)
        plan.keptLoop = KeptLoop{std::uint64_t{static_cast<std::uint32_t>(stream.loopStart)} * stream.framesPerBlock};
    return plan;
}

}  // namespace nalodec
