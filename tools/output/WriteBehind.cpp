/*
 * Moves a fixed set of buffers in a circle: free queue, producer's current buffer, full queue,
 * consumer thread, free queue. Reserve gives room in the current buffer, Commit counts what was
 * filled there, and Finish hands on the rest and joins the thread. The mutex guards the queues,
 * the flags and the stored failure; the current buffer needs no lock, as it is in neither queue.
 * What the consumer throws is kept and thrown again on the producer's side.
 */
#include "tools/output/WriteBehind.h"

#include <stdexcept>

namespace nalodec {

WriteBehind::WriteBehind(std::size_t bufferBytes, std::size_t bufferCount, Consumer consumer)
    : m_BufferBytes(bufferBytes), m_Consumer(std::move(consumer)) {
    // Buffers an earlier output used, where there are: the producer writes over their bytes.
    const std::size_t count = bufferCount < 2 ? 2 : bufferCount;
    m_Buffers.reserve(count);  // the queues point into it
    while (m_Buffers.size() < count) m_Buffers.emplace_back(m_BufferBytes);
    for (Buffer& buffer : m_Buffers) m_Free.push_back(&buffer);
    m_Current = m_Free.front();
    m_Free.pop_front();
    // Started last, because Consume uses the queues and flags at once.
    m_Thread = std::thread([this] { Consume(); });
}

WriteBehind::~WriteBehind() {
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Closing = true;
        m_Stopping = true;
    }
    m_Changed.notify_all();
    if (m_Thread.joinable()) m_Thread.join();
}

void WriteBehind::Consume() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_Stopping || !m_Full.empty() || m_Closing; });
        // Closing alone lets the full queue drain first; stopping leaves whatever is still queued.
        if (m_Stopping || m_Full.empty()) return;
        Buffer* buffer = m_Full.front();
        m_Full.pop_front();
        // Unlocked during the consumer's work, so that the producer can queue and take other
        // buffers meanwhile.
        lock.unlock();
        try {
            m_Consumer({buffer->bytes.get(), buffer->length});
        } catch (...) {
            lock.lock();
            m_Failure = std::current_exception();
            m_Stopping = true;
            m_Changed.notify_all();
            return;
        }
        lock.lock();
        buffer->length = 0;
        m_Free.push_back(buffer);
        m_Changed.notify_all();
    }
}

void WriteBehind::RethrowFailure() {
    if (m_Failure) std::rethrow_exception(m_Failure);
}

// With the mutex held; an empty buffer stays the producer's.
void WriteBehind::HandOnCurrent() {
    if (m_Current->length == 0) return;
    m_Full.push_back(m_Current);
    m_Current = nullptr;
    m_Changed.notify_all();
}

std::uint8_t* WriteBehind::Reserve(std::size_t bytes) {
    if (bytes > m_BufferBytes) throw std::logic_error("WriteBehind: more reserved than a buffer holds");
    // Without the lock a failure goes unnoticed until a buffer runs out. With 100-byte buffers and
    // 90 bytes filled, Reserve(10) returns here; Reserve(11) hands on the 90 bytes and takes
    // another buffer.
    if (m_Current != nullptr && m_BufferBytes - m_Current->length >= bytes)
        return m_Current->bytes.get() + m_Current->length;

    std::unique_lock<std::mutex> lock(m_Mutex);
    RethrowFailure();
    if (m_Current != nullptr) HandOnCurrent();
    if (m_Current == nullptr) {
        m_Changed.wait(lock, [this] { return !m_Free.empty() || m_Stopping; });
        RethrowFailure();
        if (m_Free.empty()) throw std::logic_error("WriteBehind: used after it stopped");
        m_Current = m_Free.front();
        m_Free.pop_front();
    }
    return m_Current->bytes.get() + m_Current->length;
}

void WriteBehind::Commit(std::size_t bytes) {
    if (m_Current == nullptr || bytes > m_BufferBytes - m_Current->length)
        throw std::logic_error("WriteBehind: more committed than reserved");
    m_Current->length += bytes;
}

void WriteBehind::Finish() {
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        RethrowFailure();
        if (m_Current != nullptr) HandOnCurrent();
        m_Closing = true;
        m_Changed.notify_all();
    }
    if (m_Thread.joinable()) m_Thread.join();
    RethrowFailure();
}

}  // namespace nalodec
