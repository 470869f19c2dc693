// Our decoder between a source and a sink, as every chain of the tests holds it: the
// decoder's pins, its output pin's own seeking, and the one absolute seek of the tests,
// under a deadline. Source and Sink are the filters' own classes when a test drives them.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "tests/support/common/ComPtr.h"
#include "tests/support/filters/Pins.h"

namespace graphtest {

using testsupport::ComPtr;

// An absolute seek of the start, leaving the stop where it is; `what` names it if it hangs.
HRESULT SeekTo(IMediaSeeking* seeking, REFERENCE_TIME start, const char* what = "IMediaSeeking::SetPositions");

template <class Source = IBaseFilter, class Sink = IBaseFilter>
struct DecoderChainOf {
    ComPtr<Source> source;
    ComPtr<IBaseFilter> decoder;
    ComPtr<Sink> sink;

    ComPtr<IPin> DecoderInput() const { return FindPin(decoder.Get(), PINDIR_INPUT); }
    ComPtr<IPin> DecoderOutput() const { return FindPin(decoder.Get(), PINDIR_OUTPUT); }
    ComPtr<IMediaSeeking> OutputSeeking() const {
        return DecoderOutput().template As<IMediaSeeking>(IID_IMediaSeeking);
    }
    HRESULT SeekTo(REFERENCE_TIME start) const {
        ComPtr<IMediaSeeking> seeking = OutputSeeking();
        if (!seeking) return E_NOINTERFACE;
        return graphtest::SeekTo(seeking.Get(), start);
    }
};

// A chain in one of the runtime's graphs, each filter seen as a plain filter.
using DecoderChain = DecoderChainOf<>;

}  // namespace graphtest
