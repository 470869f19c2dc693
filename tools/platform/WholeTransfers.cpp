/*
 * Both loops hand the remaining range to ReadAt or WriteAt and move on by the count each call
 * returns.
 */
#include "tools/platform/WholeTransfers.h"

#include <cerrno>

#include "tools/platform/Files.h"

namespace nalodec::platform {

long long ReadWholeAt(int descriptor, void* buffer, std::size_t size, std::uint64_t position) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // With size 10 and a first count of 4, the second call asks for 6 bytes at position + 4.
        const long long got = ReadAt(descriptor, bytes + done, size - done, position + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

bool WriteWholeAt(int descriptor, const void* data, std::size_t size, std::uint64_t position) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const long long written = WriteAt(descriptor, bytes, size, position);
        if (written < 0 && errno == EINTR) continue;
        // A count of 0 fails too: size would not shrink, and the loop could spin for ever.
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
        position += static_cast<std::uint64_t>(written);
    }
    return true;
}

}  // namespace nalodec::platform
