// Reads and checks a sound file's header the way the decoder filter does, and says in
// words why a file is refused.
#pragma once

#include <cstdint>
#include <string>

#include "sound/SoundDecoder.h"
#include "tools/input/ByteSource.h"

namespace nalodec {

struct ProbedStream {
    sound::SoundFileKind kind = sound::SoundFileKind::None;
    sound::SoundDecoder decoder;     // loaded and valid
    std::uint64_t dataBytes = 0;     // what the blocks take, without 32-bit wrap
    std::uint64_t presentBytes = 0;  // how many of them the file holds

    bool Truncated() const { return presentBytes < dataBytes; }
};

// Throws ToolError naming path: not a sound file, too short, refused header, or a
// stream that cannot be played (no blocks, a rate of 0).
ProbedStream ProbeSoundFile(ByteSource& reader, const std::string& path);

// Media time of blocks of the stream, in 64 bits: the decoder's own conversion keeps
// only 32 bits of the byte count, which long streams exceed.
std::int64_t BlocksDuration(const sound::SoundDecoder& decoder, std::uint64_t blocks);

const char* CodecName(std::uint32_t codec);

}  // namespace nalodec
