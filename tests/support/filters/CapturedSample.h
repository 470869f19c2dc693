// What a sink saw of one delivered sample.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <vector>

namespace testsupport {

struct CapturedSample {
    HRESULT timeResult = E_FAIL;  // GetTime's answer: S_OK when both stamps are set
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    long length = 0;  // actual data length
    bool discontinuity = false;
    std::vector<std::uint8_t> bytes;  // empty when the bytes were not kept
};

// Copies what the sample carries.
CapturedSample CaptureSample(IMediaSample* sample, bool keepBytes);

}  // namespace testsupport
