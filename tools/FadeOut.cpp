/*
 * Scales interleaved samples down in a straight line to silence, one buffer at a time, using
 * firstFrame to place each buffer in the whole stream.
 */
#include "tools/FadeOut.h"

#include <algorithm>

namespace nalodec {

void FadeOut::Apply(std::span<std::int16_t> interleaved, unsigned channels, std::uint64_t firstFrame) const {
    if (frames == 0 || channels == 0) return;
    const std::uint64_t count = interleaved.size() / channels;
    const std::uint64_t from = std::max(firstFrame, start);
    for (std::uint64_t frame = from; frame < firstFrame + count; ++frame) {
        // With frames = 4 the levels are 4/4, 3/4, 2/4 and 1/4, then 0 for everything after.
        const std::uint64_t into = frame - start;
        const auto level = static_cast<std::int64_t>(into < frames ? frames - into : 0);
        std::int16_t* samples = interleaved.data() + (frame - firstFrame) * channels;
        for (unsigned c = 0; c < channels; ++c)
            samples[c] = static_cast<std::int16_t>(samples[c] * level / static_cast<std::int64_t>(frames));
    }
}

}  // namespace nalodec
