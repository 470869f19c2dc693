// What the shell and the media source's property store tell about a file: one pass's
// length and the stream's format, from an engine that has accepted the file's header.
#pragma once

#include <cstdint>

#include "engine/PlaybackEngine.h"

namespace mfsource {

struct FileProperties {
    std::uint64_t duration = 0;  // one pass through the file, 100 ns units
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
    std::uint32_t encodingBitrate = 0;  // bits a second of the file's own data
    bool pcm16 = false;                 // the file holds raw 16-bit PCM (a format GUID fits)
};

FileProperties PropertiesOf(const engine::PlaybackEngine& engine);

}  // namespace mfsource
