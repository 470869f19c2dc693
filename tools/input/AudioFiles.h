// Reading ordinary audio files through libsndfile, as 16-bit frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sndfile.h>

namespace nalodec {

struct AudioClip {
    unsigned channels = 0;
    std::uint32_t sampleRate = 0;
    std::vector<std::int16_t> samples;  // interleaved frames
    // The first frame of a loop the file's tags name: a WAV or AIFF file's first sampler
    // loop, or the LOOPSTART comment of a FLAC or Ogg file.
    std::optional<std::uint64_t> loopStartFrame;

    std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Any file libsndfile reads, converted to 16 bits (rounded, clipped); throws ToolError.
AudioClip ReadAudioFile(const std::string& path);

// The same from a file's bytes, such as standard input's; name stands for it in messages.
AudioClip ReadAudioBytes(const std::vector<std::uint8_t>& bytes, const std::string& name);

}  // namespace nalodec
