// The loop point a FLAC or Ogg Vorbis file names in its comments (LOOPSTART, in frames),
// as players and engines that loop by tags read it, and as "decode" writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace nalodec {

// From the head of the file (its comments' LOOPSTART, field names in any case); nothing
// without one, or for any other kind of file.
std::optional<std::uint64_t> ReadLoopStartComment(const std::uint8_t* bytes, std::size_t size);

}  // namespace nalodec
