// Audio files for and from the tool's tests, through libsndfile.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/input/AudioFiles.h"

namespace tooltest {

// Writes samples (interleaved, full scale -1 to 1) with any libsndfile format; 16-bit
// formats get the values x * 32768 exactly. False when libsndfile refuses.
bool WriteAudio(const std::string& path, int format, unsigned channels, int sampleRate,
                const std::vector<double>& samples);

bool WriteSixteenBitWav(const std::string& path, unsigned channels, int sampleRate,
                        const std::vector<std::int16_t>& samples);

// What the tool wrote, as 16-bit frames.
nalodec::AudioClip ReadAudio(const std::string& path);

}  // namespace tooltest
