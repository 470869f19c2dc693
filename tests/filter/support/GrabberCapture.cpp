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
    CapturedSample captured;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long length = sample->GetActualDataLength();
    if (data && length > 0) captured.bytes.assign(data, data + length);
    sample->GetTime(&captured.start, &captured.stop);
    captured.discontinuity = sample->IsDiscontinuity() == S_OK;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Samples.push_back(std::move(captured));
    return S_OK;
}

std::vector<CapturedSample> GrabberCapture::Samples() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Samples;
}

std::vector<std::uint8_t> GrabberCapture::Pcm() {
    std::vector<std::uint8_t> pcm;
    for (const auto& sample : Samples()) pcm.insert(pcm.end(), sample.bytes.begin(), sample.bytes.end());
    return pcm;
}
