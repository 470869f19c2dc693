// The decoder's input pin: connects only to an upstream pin that offers IAsyncReader and
// pulls the file through it on the PullReader's worker while the filter is active.
#pragma once

#include "dshowbase/CTransformInputPin.h"
#include "filter/PullReader.h"

class PullTransformFilter;

class DecoderInputPin : public CTransformInputPin, public PullReader {
public:
    DecoderInputPin(const TCHAR* objectName, PullTransformFilter* filter, HRESULT* phr, LPCWSTR pinName);
    ~DecoderInputPin() override;

    // Begins a new stream at the seeking part's start and starts the worker, on leaving the
    // stopped state.
    HRESULT Active() override;
    // Ends the worker, then decommits the pin's allocator.
    HRESULT Inactive() override;
    // The transform pin's checks, then the reader and allocator are taken.
    HRESULT CheckConnect(IPin* pin) override;
    // The filter forgets the stream, then the reader and allocator are given back.
    HRESULT BreakConnect() override;

    // The worker's callbacks go to the filter.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    void OnReaderError(HRESULT result) override;
    HRESULT FillSample(IAsyncReader* reader, IMediaSample* sample, bool& more) override;
    HRESULT DeliverSample(IMediaSample* sample) override;

private:
    PullTransformFilter* m_pPullFilter;  // not counted
};
