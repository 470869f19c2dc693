// A filter graph of Wine's runtime set up the way the tests need it: file source,
// our decoder, a sample grabber with a null renderer after it, and every blocking call
// under a deadline.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/common/Limits.h"
#include "tests/support/common/ComPtr.h"
#include "tests/support/filters/SampleCapture.h"

namespace graphtest {

using testsupport::CapturedSample;
using testsupport::ComPtr;
using testsupport::SampleCapture;

struct GraphEvent {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class PlaybackGraph {
public:
    PlaybackGraph();
    ~PlaybackGraph();
    PlaybackGraph(const PlaybackGraph&) = delete;
    PlaybackGraph& operator=(const PlaybackGraph&) = delete;

    bool Created() const { return static_cast<bool>(m_builder); }
    IGraphBuilder* Builder() const { return m_builder.Get(); }
    ComPtr<IMediaSeeking> Seeking() const;

    // The graph's own lookup: the file-type entries choose source filter and subtype.
    HRESULT AddSourceFilter(const std::wstring& path, ComPtr<IBaseFilter>& source);
    // The async file source loaded directly; with a type, it offers that type whatever the file holds.
    HRESULT AddFileSource(const std::wstring& path, const AM_MEDIA_TYPE* type, ComPtr<IBaseFilter>& source);
    // Our decoder created through COM (the module must be registered).
    HRESULT AddDecoder(ComPtr<IBaseFilter>& decoder);
    // A sample grabber that asks for PCM audio and reports to capture, and a null
    // renderer for it; returns the grabber. The grabber's output offers no type before
    // its input is connected: connect that first, then CompleteCaptureSink.
    HRESULT AddCaptureSink(SampleCapture* capture, ComPtr<IBaseFilter>& grabber);
    HRESULT CompleteCaptureSink();

    // Direct connection (no filters inserted); null type lets the pins agree one.
    HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type = nullptr);

    // Runs as fast as the filters can, with no reference clock.
    HRESULT RemoveClock();

    // State changes that wait until the graph is in the new state.
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();

    // Waits for EC_COMPLETE: S_OK when it came, the error of EC_ERRORABORT or
    // EC_USERABORT when one came first, VFW_E_TIMEOUT at the deadline.
    HRESULT WaitForCompletion(std::chrono::milliseconds limit = PLAYBACK_LIMIT);
    // Every event read so far, EC_COMPLETE included.
    const std::vector<GraphEvent>& Events() const { return m_events; }
    // Reads what is queued now, waiting at most limit for the first event.
    void DrainEvents(std::chrono::milliseconds limit);

private:
    HRESULT WaitForState(OAFilterState wanted, const char* what);
    // Asks the graph for a state and waits until it is there, each step under a watchdog.
    HRESULT ChangeState(OAFilterState wanted, const char* what);

    ComPtr<IGraphBuilder> m_builder;
    ComPtr<IMediaControl> m_control;
    ComPtr<IMediaEvent> m_event;
    ComPtr<IBaseFilter> m_grabber;
    ComPtr<IBaseFilter> m_captureRenderer;
    std::vector<GraphEvent> m_events;
};

}  // namespace graphtest
