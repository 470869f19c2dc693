/*
 * Serves reads from a byte vector and tells a full read (RESULT_OK) from one that runs past the
 * end (RESULT_FALSE, the rest zeroed).
 */
#include "tools/input/MemoryReader.h"

#include <algorithm>
#include <cstring>

namespace nalodec {

engine::Result MemoryReader::SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) {
    if (position < 0 || length < 0 || (buffer == nullptr && length > 0)) return engine::RESULT_FAIL;
    const auto wanted = static_cast<std::size_t>(length);
    const auto from = static_cast<std::uint64_t>(position);
    // With 10 bytes held, 8 wanted from position 6 give 4 copied and 4 zeroed.
    const std::size_t present = from < m_Bytes.size() ? std::min<std::size_t>(wanted, m_Bytes.size() - from) : 0;
    if (present > 0) std::memcpy(buffer, m_Bytes.data() + from, present);
    if (present == wanted) return engine::RESULT_OK;
    std::memset(buffer + present, 0, wanted - present);
    return engine::RESULT_FALSE;
}

}  // namespace nalodec
