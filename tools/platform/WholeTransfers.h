// Reads and writes at a position that go on until all of it is done: past short counts
// and interrupted calls, stopping only at the end of the file or at a failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nalodec::platform {

// The bytes read, fewer than size only at the end of the file; -1 on failure, with errno.
long long ReadWholeAt(int descriptor, void* buffer, std::size_t size, std::uint64_t position);

// True once every byte is written; false on failure, with errno.
bool WriteWholeAt(int descriptor, const void* data, std::size_t size, std::uint64_t position);

}  // namespace nalodec::platform
