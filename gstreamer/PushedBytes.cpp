#include "gstreamer/PushedBytes.h"

#include <algorithm>
#include <cstring>

namespace nalogst {

void PushedBytes::Append(const std::uint8_t* data, std::size_t size) {
    // Bytes dropped before they came are skipped as they come.
    const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(m_Skip, size));
    m_Skip -= skip;
    data += skip;
    size -= skip;
    if (size == 0) return;
    // Dropped bytes are moved out once they are half of what is held, so appending stays
    // linear however long the stream.
    if (m_Head > 0 && m_Head >= m_Bytes.size() / 2) {
        m_Bytes.erase(m_Bytes.begin(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Head));
        m_Head = 0;
    }
    m_Bytes.insert(m_Bytes.end(), data, data + size);
}

void PushedBytes::DiscardBefore(std::uint64_t offset) {
    if (offset <= m_Begin) return;
    if (offset >= End()) {
        // Beyond what came so far: the bytes up to offset are dropped as they come.
        m_Skip += offset - End();
        m_Bytes.clear();
        m_Head = 0;
        m_Begin = offset;
        return;
    }
    m_Head += static_cast<std::size_t>(offset - m_Begin);
    m_Begin = offset;
}

void PushedBytes::Clear() {
    m_Skip = 0;
    m_Bytes.clear();
    m_Head = 0;
    m_Begin = 0;
}

void PushedBytes::RestartAt(std::uint64_t offset) {
    Clear();
    m_Begin = offset;
}

bool PushedBytes::Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset >= m_Begin && offset <= End() && length <= End() - offset;
}

engine::Result PushedBytes::Read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                                 std::int32_t& delivered) {
    delivered = 0;
    if (position < 0 || length < 0 || static_cast<std::uint64_t>(position) < m_Begin) return engine::RESULT_FAIL;
    const auto offset = static_cast<std::uint64_t>(position);
    if (offset >= End()) return length == 0 ? engine::RESULT_OK : engine::RESULT_FALSE;
    const std::uint64_t available = End() - offset;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(available, static_cast<std::uint64_t>(length)));
    std::memcpy(buffer, m_Bytes.data() + m_Head + (offset - m_Begin), count);
    delivered = static_cast<std::int32_t>(count);
    return count == static_cast<std::size_t>(length) ? engine::RESULT_OK : engine::RESULT_FALSE;
}

}  // namespace nalogst
