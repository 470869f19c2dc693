// The fade at the end of a decode, applied buffer by buffer as the frames go out.
#pragma once

#include <cstdint>
#include <span>

namespace nalodec {

struct FadeOut {
    std::uint64_t start = 0;   // first frame of the fade
    std::uint64_t frames = 0;  // its length; 0 for none

    // Frame i of the fade keeps (frames - i) / frames of its level, rounded toward zero,
    // so the fade reaches silence one frame after its end. The samples are little-endian
    // 16-bit, in the buffer that goes out; firstFrame is the buffer's place in the whole
    // output.
    void Apply(std::span<std::uint8_t> interleaved, unsigned channels, std::uint64_t firstFrame) const;
};

}  // namespace nalodec
