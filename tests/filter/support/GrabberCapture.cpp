/*
 * Collects the samples that reach the grabber callback in a list under a lock, since the streaming
 * thread appends while the test reads.
 */
#include "GrabberCapture.h"

#include "tests/filter/support/WineIds.h"

STDMETHODIMP GrabberCapture::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == kIidSampleGrabberCB) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP GrabberCapture::SampleCB(double, IMediaSample* sample) {
    // Captured before the lock is taken, so a reader waits only for the push_back.
    testsupport::CapturedSample captured = testsupport::CaptureSample(sample, true);
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Samples.push_back(std::move(captured));
    return S_OK;
}

std::vector<testsupport::CapturedSample> GrabberCapture::Samples() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Samples;
}

std::vector<std::uint8_t> GrabberCapture::Pcm() {
    std::vector<std::uint8_t> pcm;
    // Samples() takes m_Lock itself, and a std::mutex is not recursive, so the lock must not be
    // held here.
    for (const auto& sample : Samples()) pcm.insert(pcm.end(), sample.bytes.begin(), sample.bytes.end());
    return pcm;
}
