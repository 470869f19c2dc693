// Collects what Wine's sample grabber sees, through its sample callback (streaming thread).
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "tests/support/CapturedSample.h"

class GrabberCapture : public ISampleGrabberCB {
public:
    // Lives on the test's stack: the grabber's references do not own it.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double time, IMediaSample* sample) override;
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }

    std::vector<testsupport::CapturedSample> Samples();
    std::vector<std::uint8_t> Pcm();

private:
    std::mutex m_Lock;
    std::vector<testsupport::CapturedSample> m_Samples;
};
