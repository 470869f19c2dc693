/*
 * Copies samples into a list under one mutex and signals a condition variable, so the test thread
 * can wait for, read or clear what the streaming thread delivered.
 */
#include "tests/support/filters/SampleCapture.h"

namespace testsupport {

ComPtr<SampleCapture> SampleCapture::Create(std::size_t keepLimit) {
    return ComPtr<SampleCapture>::Attach(new SampleCapture(keepLimit));
}

STDMETHODIMP SampleCapture::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SampleCapture::AddRef() { return InterlockedIncrement(&m_refs); }

STDMETHODIMP_(ULONG) SampleCapture::Release() {
    LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return refs;
}

STDMETHODIMP SampleCapture::SampleCB(double, IMediaSample* sample) {
    if (!sample) return E_POINTER;
    std::lock_guard lock(m_mutex);
    bool keep = m_samples.size() < m_keepLimit;
    // Past the limit only the count grows: with a limit of 2 and five samples, Samples() returns 2
    // and Count() 5.
    if (keep) m_samples.push_back(CaptureSample(sample, true));
    ++m_count;
    m_arrived.notify_all();
    return S_OK;
}

// Samples arrive only through SampleCB, so the grabber must be set to call that method.
STDMETHODIMP SampleCapture::BufferCB(double, BYTE*, long) { return E_NOTIMPL; }

std::vector<CapturedSample> SampleCapture::Samples() const {
    std::lock_guard lock(m_mutex);
    return m_samples;
}

std::size_t SampleCapture::Count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

bool SampleCapture::WaitForCount(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // The count is tested before any wait, so a count already reached, or 0, returns true at once.
    return m_arrived.wait_for(lock, limit, [&] { return m_count >= count; });
}

void SampleCapture::Clear() {
    std::lock_guard lock(m_mutex);
    m_samples.clear();
    m_count = 0;
}

}  // namespace testsupport
