// Large buffers filled on the calling thread and handed, full, to a consumer that runs on
// a thread of its own (a file's write, an encoder), so that producing and writing overlap.
// The producer writes straight into the buffer the consumer gets: nothing is copied between.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "tools/output/ReusedBuffers.h"

namespace nalodec {

class WriteBehind {
public:
    using Consumer = std::function<void(std::span<const std::uint8_t>)>;

    // Runs consumer on its own thread for each full buffer, in order.
    WriteBehind(std::size_t bufferBytes, std::size_t bufferCount, Consumer consumer);
    // Without Finish the consumer's thread stops after the buffer it has: the rest is dropped.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Room for at least bytes (at most BufferBytes()) in a row, waiting for a free buffer if
    // the consumer lags. Rethrows what the consumer threw.
    std::uint8_t* Reserve(std::size_t bytes);
    // The first bytes of the last Reserve's room are filled.
    void Commit(std::size_t bytes);
    // Hands on the last buffer and waits until the consumer has had everything; rethrows
    // what it threw.
    void Finish();

    std::size_t BufferBytes() const { return m_BufferBytes; }

private:
    struct Buffer {
        explicit Buffer(std::size_t capacity) : bytes(capacity) {}
        ReusedBuffer bytes;
        std::size_t length = 0;
    };

    void Consume();
    void HandOnCurrent();
    void RethrowFailure();

    const std::size_t m_BufferBytes;
    Consumer m_Consumer;
    std::vector<Buffer> m_Buffers;

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<Buffer*> m_Free;
    std::deque<Buffer*> m_Full;
    bool m_Closing = false;   // no more buffers come
    bool m_Stopping = false;  // give up what is left
    std::exception_ptr m_Failure;

    Buffer* m_Current = nullptr;  // the producer's, outside both queues
    std::thread m_Thread;
};

}  // namespace nalodec
