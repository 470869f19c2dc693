/*
 * Builds the common source and decoder half, then adds and connects one of two sinks; the first
 * failing step ends the build and leaves what was already added in the graph.
 */
#include "tests/support/graph/GraphChains.h"

namespace graphtest {

HRESULT ConnectSourceToDecoder(PlaybackGraph& graph, const std::wstring& path, DecoderChain& chain) {
    HRESULT hr = graph.AddFileSource(path, nullptr, chain.source);
    if (FAILED(hr)) return hr;
    // A decoder already in chain is reused and not added again, so the caller must have put it in
    // this graph.
    if (!chain.decoder && FAILED(hr = graph.AddDecoder(chain.decoder))) return hr;
    return graph.ConnectDirect(FindPin(chain.source.Get(), PINDIR_OUTPUT).Get(), chain.DecoderInput().Get());
}

HRESULT BuildCaptureChain(PlaybackGraph& graph, const std::wstring& path, SampleCapture* capture, DecoderChain& chain) {
    HRESULT hr = ConnectSourceToDecoder(graph, path, chain);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph.AddCaptureSink(capture, chain.sink))) return hr;
    hr = graph.ConnectDirect(chain.DecoderOutput().Get(), FindPin(chain.sink.Get(), PINDIR_INPUT).Get());
    if (FAILED(hr)) return hr;
    // Runs last, once the decoder's output is connected to the sink.
    return graph.CompleteCaptureSink();
}

HRESULT BuildRecordingChain(PlaybackGraph& graph, const std::wstring& path, RecordingSink* sink, DecoderChain& chain) {
    HRESULT hr = ConnectSourceToDecoder(graph, path, chain);
    if (FAILED(hr)) return hr;
    chain.sink = ComPtr<IBaseFilter>::Share(sink->Filter());
    if (FAILED(hr = graph.Builder()->AddFilter(sink->Filter(), L"Recording sink"))) return hr;
    return graph.ConnectDirect(chain.DecoderOutput().Get(), sink->InputPin());
}

}  // namespace graphtest
