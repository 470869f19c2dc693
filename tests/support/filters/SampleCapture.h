// The sample grabber's callback: records every sample that passes the grabber, on the
// streaming thread, and lets the test thread wait for a number of them.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "tests/support/filters/CapturedSample.h"
#include "tests/support/common/ComPtr.h"

namespace testsupport {

class SampleCapture final : public ISampleGrabberCB {
public:
    // Keeps the bytes of the first keepLimit samples and only counts the rest, so an
    // endless stream cannot exhaust memory before the test stops it.
    static ComPtr<SampleCapture> Create(std::size_t keepLimit = 4096);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SampleCB(double sampleTime, IMediaSample* sample) override;
    STDMETHODIMP BufferCB(double sampleTime, BYTE* buffer, long length) override;

    std::vector<CapturedSample> Samples() const;
    std::size_t Count() const;
    // True once count samples have arrived; false at the deadline.
    bool WaitForCount(std::size_t count, std::chrono::milliseconds limit) const;
    void Clear();

private:
    explicit SampleCapture(std::size_t keepLimit) : m_keepLimit(keepLimit) {}

    volatile LONG m_refs = 1;
    const std::size_t m_keepLimit;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<CapturedSample> m_samples;
    std::size_t m_count = 0;
};

}  // namespace testsupport
