// The speaker of each channel, as the WAVEFORMATEXTENSIBLE channel mask of our PCM names it:
// the layouts of the tool's WAV files (mono, stereo, quad, 5.1; none for 3 or 5 channels).
#pragma once

#include <cstdint>

namespace nalogst {

std::uint32_t WaveChannelMask(unsigned channels);

}  // namespace nalogst
