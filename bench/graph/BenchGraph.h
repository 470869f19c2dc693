// One playback chain of the benchmark in a filter graph with no clock: the system's async
// file source, then either our decoder (created through COM from the registered module)
// or the system's WAVE parser, then our null renderer. Plays to the end and measures.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string>

#include "bench/graph/NullRenderer.h"
#include "filter/StageCounters.h"

namespace graphbench {

struct PlayFigures {
    double wallSeconds = 0;
    double cpuSeconds = 0;    // of the whole process: every thread of the graph
    double audioSeconds = 0;  // what the renderer received, by the connected format
    std::uint64_t buffers = 0;
};

class BenchGraph {
public:
    enum class Path { OurDecoder, SystemWaveParser };

    BenchGraph() = default;
    ~BenchGraph();
    BenchGraph(const BenchGraph&) = delete;
    BenchGraph& operator=(const BenchGraph&) = delete;

    // S_OK, or a failure with what went wrong in error.
    HRESULT Build(Path path, const std::wstring& file, std::string& error);
    // Plays from the start to the end of the stream (seeking back first on every call but
    // the first), adding to figures.
    HRESULT PlayToEnd(DWORD limitMilliseconds, PlayFigures& figures, std::string& error);
    // The decoding filter's stage totals, while stopped: E_NOINTERFACE from a module built
    // without stage counters, or from the system's parser.
    HRESULT StageTotals(stagecounters::StageTotals& totals) const;

private:
    HRESULT Connect(IPin* output, IPin* input, const char* what, std::string& error);

    IGraphBuilder* m_pGraph = nullptr;
    IMediaControl* m_pControl = nullptr;
    IBaseFilter* m_pSource = nullptr;
    IBaseFilter* m_pMiddle = nullptr;
    NullRenderer* m_pRenderer = nullptr;
    std::uint32_t m_bytesPerSecond = 0;
    bool m_played = false;
};

}  // namespace graphbench
