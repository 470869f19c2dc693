// A sound file that arrives as a stream, from standard input or a named pipe: read header
// first and no further than the header says, held in memory up to a budget and beyond it
// in a temporary file, so that the engine can read it at any position and a stream cut
// off is found before any output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/input/ByteSource.h"

namespace nalodec {

// What is kept in memory before the rest goes into a temporary file.
inline constexpr std::size_t STREAM_MEMORY_BUDGET = std::size_t{64} << 20;

// read(buffer, size) as the system's read: the byte count, 0 at the end, -1 with errno.
using StreamRead = std::function<long long(void* buffer, std::size_t size)>;

// The stream's header, refused at once (ToolError naming name) when it is not ours, then
// its bytes up to the end of the sound data it declares; what follows is left unread.
// A stream that ends sooner is returned as it is, for the checks of a cut-off file.
std::unique_ptr<ByteSource> ReadSoundStream(const StreamRead& read, const std::string& name,
                                            std::size_t memoryBudget = STREAM_MEMORY_BUDGET);

// The same from a descriptor: standard input, or a named pipe opened for reading.
std::unique_ptr<ByteSource> ReadSoundStream(int descriptor, const std::string& name);

// An input as decode and info take it: "-" for standard input, a named pipe or other
// file that is not a regular one read as a stream, a regular file read in place.
// Throws ToolError.
std::unique_ptr<ByteSource> OpenSoundInput(const std::string& path);

}  // namespace nalodec
