// The benchmark's sink: a renderer of our own that takes 16-bit PCM, counts buffers and
// bytes and drops them, and signals the end of the stream.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <cstdint>

#include "winsupport/PcmSinkFilter.h"
#include "winsupport/PcmSinkPin.h"

namespace graphbench {

class NullRenderer;

class NullRendererPin final : public winsupport::PcmSinkPin<NullRenderer> {
public:
    explicit NullRendererPin(NullRenderer* renderer);

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
};

class NullRenderer final : public winsupport::PcmSinkFilter {
public:
    // A new filter with one reference for the caller, or null without memory.
    static NullRenderer* Create();

    // Forgets the counts and the end of stream, for the next run.
    void Reset();
    // True once the stream has ended; false at the deadline.
    bool WaitForEnd(DWORD milliseconds) const { return WaitForSingleObject(m_ended, milliseconds) == WAIT_OBJECT_0; }
    std::uint64_t Buffers() const { return m_buffers; }
    std::uint64_t Bytes() const { return m_bytes; }

private:
    friend class NullRendererPin;
    NullRenderer();
    ~NullRenderer() override;

    NullRendererPin m_pin;
    HANDLE m_ended;  // manual reset
    std::atomic<std::uint64_t> m_buffers{0};
    std::atomic<std::uint64_t> m_bytes{0};
};

}  // namespace graphbench
