/*
 * Copies a sample's stamps, length, discontinuity mark and optionally its bytes into a plain
 * value, which stays readable after the sample has been returned to its allocator and reused.
 */
#include "tests/support/filters/CapturedSample.h"

namespace testsupport {

CapturedSample CaptureSample(IMediaSample* sample, bool keepBytes) {
    CapturedSample captured;
    captured.timeResult = sample->GetTime(&captured.start, &captured.stop);
    captured.length = sample->GetActualDataLength();
    captured.discontinuity = sample->IsDiscontinuity() == S_OK;
    BYTE* data = nullptr;
    if (keepBytes && captured.length > 0 && SUCCEEDED(sample->GetPointer(&data)) && data)
        captured.bytes.assign(data, data + captured.length);
    return captured;
}

}  // namespace testsupport
