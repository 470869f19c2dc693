// The benchmark's inputs, written piece by piece so that an hour of audio never has to be
// held in memory: a SeWave file of random ADPCM blocks, and a 16-bit PCM WAV file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "fixtures/SoundFixtures.h"

namespace graphbench {

// params.blockCount blocks of random sound data behind the header.
bool WriteSoundFile(const std::wstring& path, const fixtures::HeaderParams& params, std::string& error);

// frames frames of noise in a canonical 44-byte-header WAV file.
bool WritePcmWave(const std::wstring& path, std::uint16_t channels, std::uint32_t rate, std::uint64_t frames,
                  std::string& error);

}  // namespace graphbench
