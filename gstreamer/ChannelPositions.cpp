#include "gstreamer/ChannelPositions.h"

namespace nalogst {

std::uint32_t WaveChannelMask(unsigned channels) {
    switch (channels) {
        case 1: return 0x4;   // front centre
        case 2: return 0x3;   // front left, front right
        case 4: return 0x33;  // front left and right, back left and right
        case 6: return 0x3F;  // the five of 5.1 and the low-frequency channel
        default: return 0;    // no speakers named
    }
}

}  // namespace nalogst
