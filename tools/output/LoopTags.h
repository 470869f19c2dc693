// The loop point a converted file keeps for the players and engines that loop by tags:
// a WAV file's "smpl" chunk with one forward loop, and the LOOPSTART and LOOPLENGTH
// comments of FLAC and Ogg files, both counted in frames. The loop section runs from
// the loop point to the file's last frame, as it does in the sound file. (Reading them
// back is input/LoopComments.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nalodec {

struct KeptLoop {
    std::uint64_t startFrame = 0;
};

// The whole "smpl" chunk (its tag and size too) for a file of frames; empty when the loop
// lies outside them or past what the chunk's 32-bit frame numbers hold.
std::vector<std::uint8_t> SmplChunkBytes(std::uint32_t sampleRate, const KeptLoop& loop, std::uint64_t frames);

// "LOOPSTART=n" and "LOOPLENGTH=m"; none when the loop lies outside the frames.
std::vector<std::string> LoopComments(const KeptLoop& loop, std::uint64_t frames);

}  // namespace nalodec
