/*
 * Scales the samples of one outgoing buffer in place where it overlaps the fade, and leaves the
 * frames before the fade untouched.
 */
#include "tools/decode/FadeOut.h"

#include <algorithm>

#include "sound/ByteOrder.h"

namespace nalodec {

void FadeOut::Apply(std::span<std::uint8_t> interleaved, unsigned channels, std::uint64_t firstFrame) const {
    if (frames == 0 || channels == 0) return;
    const std::uint64_t count = interleaved.size() / (2 * channels);
    // Starting no earlier than start also keeps the unsigned frame - start below from wrapping.
    const std::uint64_t from = std::max(firstFrame, start);
    for (std::uint64_t frame = from; frame < firstFrame + count; ++frame) {
        const std::uint64_t into = frame - start;
        // With frames = 4 the levels run 4, 3, 2, 1, then 0 for whatever follows.
        const auto level = static_cast<std::int64_t>(into < frames ? frames - into : 0);
        std::uint8_t* samples = interleaved.data() + (frame - firstFrame) * 2 * channels;
        for (unsigned c = 0; c < channels; ++c) {
            const auto sample = static_cast<std::int16_t>(sound::ReadU16LE(samples + 2 * c));
            // The division is signed, so -5 at level 3 of 4 gives -15 / 4 = -3.
            sound::WriteU16LE(samples + 2 * c,
                              static_cast<std::uint16_t>(sample * level / static_cast<std::int64_t>(frames)));
        }
    }
}

}  // namespace nalodec
