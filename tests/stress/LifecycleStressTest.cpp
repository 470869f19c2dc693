// Many cycles of the decoder's whole life: created through the module's class factory,
// connected to a source and a sink, paused until it delivers, stopped, disconnected and
// released. After every cycle no object of the module may be alive, and over the cycles
// the process's heaps and handles must stay flat.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "fixtures/SoundFixtures.h"
#include "tests/support/graph/GraphTest.h"
#include "tests/support/common/Limits.h"
#include "tests/support/filters/Pins.h"
#include "tests/stress/ProcessFootprint.h"
#include "tests/stress/StressCounts.h"
#include "tests/support/filters/MemorySource.h"
#include "tests/support/filters/RecordingSink.h"
#include "winsupport/Watchdog.h"

namespace stress {
namespace {

using graphtest::DecoderModule;
using graphtest::FindPin;
using testsupport::ComPtr;

const fixtures::HeaderParams SMALL_STREAM{.channels = 2, .sampleRate = 22050, .blockCount = 400};

// Heap bytes the cycles may add in all, for the runtime's own caches and the test's
// bookkeeping; a leak of even a few bytes a cycle shows above it in the full run.
constexpr std::int64_t HEAP_SLACK = 4 * 1024;
// The runtime's own threads come and go with a handle or two.
constexpr std::int64_t HANDLE_SLACK = 8;
// Committed memory moves in whole pages and heap segments.
constexpr std::int64_t COMMITTED_SLACK = 1024 * 1024;

// One whole life of a decoder, outside any graph, the filters driven in a graph's order
// (downstream first).
HRESULT RunCycle(const std::vector<std::uint8_t>& file) {
    winsupport::Watchdog watchdog("one create/connect/disconnect/destroy cycle", graphtest::STATE_CHANGE_LIMIT);
    ComPtr<IBaseFilter> decoder;
    HRESULT hr = DecoderModule::Instance().CreateFilter(decoder);
    if (FAILED(hr)) return hr;
    ComPtr<testsupport::MemorySource> source = testsupport::MemorySource::Create(file);
    ComPtr<testsupport::RecordingSink> sink = testsupport::RecordingSink::Create();
    if (!source || !sink) return E_OUTOFMEMORY;
    ComPtr<IPin> input = FindPin(decoder.Get(), PINDIR_INPUT);
    ComPtr<IPin> output = FindPin(decoder.Get(), PINDIR_OUTPUT);
    if (!input || !output) return E_NOINTERFACE;

    if (FAILED(hr = source->OutputPin()->Connect(input.Get(), nullptr))) return hr;
    if (FAILED(hr = output->Connect(sink->InputPin(), nullptr))) return hr;
    IBaseFilter* downstreamFirst[] = {sink->Filter(), decoder.Get(), source->Filter()};
    for (IBaseFilter* filter : downstreamFirst)
        if (FAILED(hr = filter->Pause())) return hr;
    const bool delivered = sink->WaitForSamples(1, graphtest::PLAYBACK_LIMIT);
    for (IBaseFilter* filter : downstreamFirst)
        if (FAILED(hr = filter->Stop())) return hr;
    if (!delivered) return VFW_E_TIMEOUT;

    for (IPin* pin : {sink->InputPin(), output.Get(), input.Get(), source->OutputPin()})
        if (FAILED(hr = pin->Disconnect())) return hr;
    return S_OK;
}

using LifecycleStress = graphtest::GraphTest;

TEST_F(LifecycleStress, CyclesLeaveNoObjectAliveAndTheProcessFlat) {
    const std::size_t cycles = Counts().lifecycleCycles;
    const std::size_t warmUp = cycles / 10;
    const std::vector<std::uint8_t> file = fixtures::MakeRandomFile(SMALL_STREAM, 81);

    const auto began = std::chrono::steady_clock::now();
    ProcessFootprint before;
    for (std::size_t cycle = 0; cycle < cycles; ++cycle) {
        ASSERT_HR(S_OK, RunCycle(file)) << "cycle " << cycle;
        ASSERT_HR(S_OK, DecoderModule::Instance().CanUnloadNow())
            << "objects of the module alive after cycle " << cycle;
        if (cycle + 1 == warmUp) before = MeasureProcess();
    }
    const ProcessFootprint after = MeasureProcess();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    const std::size_t measured = cycles - warmUp;
    std::printf(
        "lifecycle stress: %zu cycles in %.1f s; over the last %zu: heap bytes in use %lld -> %lld (%+lld), "
        "committed bytes %lld -> %lld (%+lld), handles %lld -> %lld\n",
        cycles, seconds, measured, static_cast<long long>(before.heapBytesInUse),
        static_cast<long long>(after.heapBytesInUse),
        static_cast<long long>(after.heapBytesInUse - before.heapBytesInUse),
        static_cast<long long>(before.committedBytes), static_cast<long long>(after.committedBytes),
        static_cast<long long>(after.committedBytes - before.committedBytes), static_cast<long long>(before.handles),
        static_cast<long long>(after.handles));
    EXPECT_LE(after.heapBytesInUse - before.heapBytesInUse, HEAP_SLACK)
        << "the heaps grew over " << measured << " cycles";
    EXPECT_LE(after.handles - before.handles, HANDLE_SLACK) << "handles left open";
    EXPECT_LE(after.committedBytes - before.committedBytes, COMMITTED_SLACK) << "committed memory grew";
}

}  // namespace
}  // namespace stress
