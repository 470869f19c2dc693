// Our decoder, created through COM from the registered module, between our memory source
// and recording sink (both broken on request) in one of the runtime's filter graphs with
// no clock. The decoder's input pin is handed the tracking allocator, so every sample it
// makes is counted.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <vector>

#include "tests/support/filters/DecoderChain.h"
#include "tests/support/filters/TrackingAllocator.h"
#include "tests/support/graph/PlaybackGraph.h"
#include "tests/support/common/ComPtr.h"
#include "tests/support/filters/MemorySource.h"
#include "tests/support/filters/RecordingSink.h"

namespace faults {

class FaultChain : public graphtest::DecoderChainOf<testsupport::MemorySource, testsupport::RecordingSink> {
public:
    FaultChain() = default;
    FaultChain(const FaultChain&) = delete;
    FaultChain& operator=(const FaultChain&) = delete;

    // Builds and connects the whole chain for file.
    HRESULT Build(std::vector<std::uint8_t> file);

    // The decoder's own IMediaFilter::Stop, leaving the rest of the graph as it is.
    HRESULT StopDecoderAlone();

    // Stops the graph and takes every filter out of it, which disconnects every pin; the
    // test still holds the filters, so it can then look at what they were left holding.
    HRESULT Dismantle();

    graphtest::PlaybackGraph graph;
    testsupport::ComPtr<TrackingAllocator> allocator;
};

}  // namespace faults
