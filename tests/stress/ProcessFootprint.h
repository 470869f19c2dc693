// What the test process holds: bytes in use on all its heaps, its committed private
// memory and its open handles, to see that many cycles of work leave it where it was.
#pragma once

#include <cstdint>

namespace stress {

struct ProcessFootprint {
    std::int64_t heapBytesInUse = 0;  // busy blocks of every heap of the process
    std::int64_t committedBytes = 0;  // private memory committed (the pagefile usage)
    std::int64_t handles = -1;        // -1 when the system cannot tell
};

ProcessFootprint MeasureProcess();

}  // namespace stress
