/*
 * Builds source, decoder and sink into one graph, and stops or dismantles them under a watchdog.
 * StopDecoderAlone and Dismantle use the filters unchecked, so Build must have succeeded first.
 */
#include "tests/support/graph/FaultChain.h"

#include <utility>

#include "tests/support/common/Limits.h"
#include "tests/support/filters/Pins.h"
#include "winsupport/Watchdog.h"

namespace faults {

using graphtest::FindPin;
using testsupport::ComPtr;
using testsupport::MemorySource;
using testsupport::RecordingSink;

HRESULT FaultChain::Build(std::vector<std::uint8_t> file) {
    if (!graph.Created()) return E_FAIL;
    source = MemorySource::Create(std::move(file));
    sink = RecordingSink::Create();
    allocator = TrackingAllocator::Create();
    if (!source || !sink || !allocator) return E_OUTOFMEMORY;
    // Offered before the pins connect, because the allocator is agreed between the two pins during
    // connection.
    source->OfferAllocator(allocator.Get());

    HRESULT hr = graph.AddDecoder(decoder);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph.Builder()->AddFilter(source->Filter(), L"Memory source"))) return hr;
    if (FAILED(hr = graph.Builder()->AddFilter(sink->Filter(), L"Recording sink"))) return hr;
    if (FAILED(hr = graph.ConnectDirect(source->OutputPin(), FindPin(decoder.Get(), PINDIR_INPUT).Get()))) return hr;
    if (FAILED(hr = graph.ConnectDirect(FindPin(decoder.Get(), PINDIR_OUTPUT).Get(), sink->InputPin()))) return hr;
    // Without a clock, streaming is not paced by the samples' timestamps.
    return graph.RemoveClock();
}

HRESULT FaultChain::StopDecoderAlone() {
    winsupport::Watchdog watchdog("the decoder's IMediaFilter::Stop", graphtest::STATE_CHANGE_LIMIT);
    return decoder->Stop();
}

HRESULT FaultChain::Dismantle() {
    // A failed stop returns before any filter is removed.
    HRESULT hr = graph.Stop();
    if (FAILED(hr)) return hr;
    winsupport::Watchdog watchdog("taking the filters out of the graph", graphtest::STATE_CHANGE_LIMIT);
    // Goes from sink back to source and ends at the first failure, leaving the remaining filters
    // in the graph.
    for (IBaseFilter* filter : {sink->Filter(), decoder.Get(), source->Filter()}) {
        if (FAILED(hr = graph.Builder()->RemoveFilter(filter))) return hr;
    }
    return S_OK;
}

}  // namespace faults
