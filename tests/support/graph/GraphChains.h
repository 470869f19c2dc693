// Decoder chains built pin by pin in one of the runtime's graphs, so nothing but our decoder
// can be inserted: async file source -> our decoder -> a sink.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "tests/support/filters/DecoderChain.h"
#include "tests/support/graph/PlaybackGraph.h"
#include "tests/support/filters/RecordingSink.h"
#include "tests/support/filters/SampleCapture.h"

namespace graphtest {

using testsupport::RecordingSink;

// Source and decoder connected; sink added by one of the two below.
HRESULT ConnectSourceToDecoder(PlaybackGraph& graph, const std::wstring& path, DecoderChain& chain);

// Whole chains ending in Wine's sample grabber and null renderer, or in our recording sink.
HRESULT BuildCaptureChain(PlaybackGraph& graph, const std::wstring& path, SampleCapture* capture, DecoderChain& chain);
HRESULT BuildRecordingChain(PlaybackGraph& graph, const std::wstring& path, RecordingSink* sink, DecoderChain& chain);

}  // namespace graphtest
