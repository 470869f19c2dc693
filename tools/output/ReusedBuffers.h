// Large buffers handed back when one output is done and handed out again for the next. A
// batch then allocates, and faults in, only as many as its workers hold at once, whatever
// the number of files; freed, they would stay behind in the allocator's arenas, which grow
// with every file that a different thread happens to write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nalodec {

class ReusedBuffer {
public:
    // At least bytes, uninitialised the first time, holding whatever an earlier user left.
    explicit ReusedBuffer(std::size_t bytes);
    ~ReusedBuffer();  // back to the shared free list
    ReusedBuffer(ReusedBuffer&& other) noexcept;
    ReusedBuffer& operator=(ReusedBuffer&& other) noexcept;
    ReusedBuffer(const ReusedBuffer&) = delete;
    ReusedBuffer& operator=(const ReusedBuffer&) = delete;

    std::uint8_t* get() const { return m_Bytes; }
    std::size_t Capacity() const { return m_Capacity; }

private:
    void GiveBack() noexcept;

    std::uint8_t* m_Bytes = nullptr;
    std::size_t m_Capacity = 0;
};

// For tests: how many buffers wait in the free list.
std::size_t ReusedBuffersWaiting();

}  // namespace nalodec
