// What the benchmark build of the filter counts on its worker: the wall time and the number
// of times of each stage of producing a buffer, read by the graph benchmark through a
// private interface of the filter. Only a module built with NALO_STAGE_COUNTERS answers it;
// every other build refuses the interface and counts nothing.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

namespace stagecounters {

// The stages in the order the worker goes through them for a buffer. The worker reads the
// clock once at each boundary, and the time since the previous reading goes to the stage
// that has just ended, so the stages add up to the worker's time from its start.
enum class Stage : int {
    GET_BUFFER,     // the request check and IMemAllocator::GetBuffer, asked without waiting
    BUFFER_WAIT,    // waiting on the request event while the one buffer is held downstream
    STOP_QUERY,     // the stop position, asked of the output pin's seeking part
    SAMPLE,         // the sample's length, pointer, times and discontinuity
    SYNC_READ,      // IAsyncReader::SyncRead of the buffer's blocks
    DECODE,         // the block decoder
    ENGINE,         // the engine's own work in a fill, between the calls above
    DELIVER,        // IMemInputPin::Receive downstream
    RELEASE,        // the sample's Release, which hands the buffer back to the allocator
    END_OF_STREAM,  // end of stream downstream, once a stream
    COUNT
};

inline constexpr int STAGE_COUNT = static_cast<int>(Stage::COUNT);

struct StageTotals {
    std::uint64_t frequency = 0;            // QueryPerformanceCounter ticks a second
    std::uint64_t ticks[STAGE_COUNT] = {};  // wall time in each stage
    std::uint64_t laps[STAGE_COUNT] = {};   // how many times each stage ended
    std::uint64_t clockReads = 0;           // readings of the clock, the start of each stream included
    std::uint64_t streams = 0;              // runs of the worker's sample loop
    std::uint64_t workerCpu = 0;            // 100 ns units: each worker thread's CPU, read as it ends
    std::uint64_t workerThreads = 0;        // worker threads that ended
};

}  // namespace stagecounters

// {6F0D3B2E-8C41-4A7D-9E25-1B6C4F8A7D30}
inline constexpr GUID IID_INaloStageCounters = {
    0x6f0d3b2e, 0x8c41, 0x4a7d, {0x9e, 0x25, 0x1b, 0x6c, 0x4f, 0x8a, 0x7d, 0x30}};

struct INaloStageCounters : public IUnknown {
    // The totals since the filter was made. VFW_E_NOT_STOPPED unless the filter is stopped
    // (no worker then writes them); E_INVALIDARG when bytes is not sizeof(StageTotals).
    virtual HRESULT STDMETHODCALLTYPE GetStageTotals(stagecounters::StageTotals* totals, ULONG bytes) = 0;
};
