// Reading ordinary audio files through libsndfile, as 16-bit frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sndfile.h>

namespace nalodec {

struct AudioClip {
    unsigned channels = 0;
    std::uint32_t sampleRate = 0;
    std::vector<std::int16_t> samples;  // interleaved frames

    std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Any file libsndfile reads, converted to 16 bits (rounded, clipped); throws ToolError.
AudioClip ReadAudioFile(const std::string& path);

// The same from a file's bytes, such as standard input's; name stands for it in messages.
AudioClip ReadAudioBytes(const std::vector<std::uint8_t>& bytes, const std::string& name);

}  // namespace nalodec
