#include "tools/output/ReusedBuffers.h"

#include <mutex>
#include <utility>
#include <vector>

namespace nalodec {
namespace {

// Sizes rounded up to this, so that buffers of whole frames of any channel count share one
// size and so one list.
constexpr std::size_t GRANULE = std::size_t{64} << 10;

struct FreeBuffer {
    std::uint8_t* bytes;
    std::size_t capacity;
};

// Never trimmed: it holds no more than were in use at once. Left to the end of the process,
// like the buffers of any other allocator.
struct FreeList {
    std::mutex mutex;
    std::vector<FreeBuffer> buffers;
};

FreeList& Shared() {
    static FreeList* const list = new FreeList;  // outlives every buffer, even static ones
    return *list;
}

}  // namespace

ReusedBuffer::ReusedBuffer(std::size_t bytes) : m_Capacity((bytes + GRANULE - 1) / GRANULE * GRANULE) {
    if (m_Capacity == 0) m_Capacity = GRANULE;
    FreeList& list = Shared();
    {
        const std::lock_guard<std::mutex> lock(list.mutex);
        for (auto it = list.buffers.begin(); it != list.buffers.end(); ++it) {
            if (it->capacity != m_Capacity) continue;
            m_Bytes = it->bytes;
            list.buffers.erase(it);
            return;
        }
    }
    m_Bytes = new std::uint8_t[m_Capacity];
}

ReusedBuffer::~ReusedBuffer() { GiveBack(); }

ReusedBuffer::ReusedBuffer(ReusedBuffer&& other) noexcept
    : m_Bytes(std::exchange(other.m_Bytes, nullptr)), m_Capacity(std::exchange(other.m_Capacity, 0)) {}

ReusedBuffer& ReusedBuffer::operator=(ReusedBuffer&& other) noexcept {
    if (this != &other) {
        GiveBack();
        m_Bytes = std::exchange(other.m_Bytes, nullptr);
        m_Capacity = std::exchange(other.m_Capacity, 0);
    }
    return *this;
}

void ReusedBuffer::GiveBack() noexcept {
    if (m_Bytes == nullptr) return;
    FreeList& list = Shared();
    try {
        const std::lock_guard<std::mutex> lock(list.mutex);
        list.buffers.push_back({m_Bytes, m_Capacity});
    } catch (...) {
        delete[] m_Bytes;  // no room in the list: freed after all
    }
    m_Bytes = nullptr;
}

std::size_t ReusedBuffersWaiting() {
    FreeList& list = Shared();
    const std::lock_guard<std::mutex> lock(list.mutex);
    return list.buffers.size();
}

}  // namespace nalodec
