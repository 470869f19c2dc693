// What is wrong with a refused header, in words every host shows the same way.
#pragma once

#include <string>

#include "sound/SoundDecoder.h"

namespace sound {

// "SeWave", "BGMStream"; "none" for a file of neither kind.
const char* SoundFileKindName(SoundFileKind kind);

// The rule a loaded header breaks, as PlaybackFault gives it: "9 channels, not 1 to 6".
std::string DescribeDescriptorFault(const SoundDecoder& decoder, DescriptorFault fault);

// "SeWave header refused: 9 channels, not 1 to 6".
std::string DescribeRefusedHeader(SoundFileKind kind, const SoundDecoder& decoder, DescriptorFault fault);

}  // namespace sound
