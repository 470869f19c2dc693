/*
 * Joins the pin's connection and state changes to the worker that pulls the file, and passes the
 * worker's callbacks on to the filter. The worker runs from Active until Inactive, BreakConnect or
 * destruction, and is stopped before the pin's connection or stream is taken down.
 */
#include "DecoderInputPin.h"

#include "filter/PullTransformFilter.h"

DecoderInputPin::DecoderInputPin(const TCHAR* objectName, PullTransformFilter* filter, HRESULT* phr, LPCWSTR pinName)
    : CTransformInputPin(objectName, filter, phr, pinName), PullReader(this), m_pPullFilter(filter) {}

// The worker calls back into this object: it must end while the object is still whole.
DecoderInputPin::~DecoderInputPin() { PullReader::Disconnect(); }

HRESULT DecoderInputPin::Active() {
    // The stream must be ready first: once started, the worker may ask for samples at once.
    m_pPullFilter->BeginStream();
    HRESULT hr = StartThread();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT DecoderInputPin::Inactive() {
    StopThread();
    return CTransformInputPin::Inactive();
}

HRESULT DecoderInputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CTransformInputPin::CheckConnect(pin);
    // A pin the base class refuses is never asked for its reader, so there is nothing to give
    // back.
    if (FAILED(hr)) return hr;
    return PullReader::Connect(pin);
}

HRESULT DecoderInputPin::BreakConnect() {
    // No worker may fill while the filter clears its stream.
    StopThread();
    HRESULT hr = CTransformInputPin::BreakConnect();
    if (FAILED(hr)) return hr;
    return PullReader::Disconnect();
}

HRESULT DecoderInputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return m_pPullFilter->DecideBufferSize(allocator, request);
}

void DecoderInputPin::OnReaderError(HRESULT result) { m_pPullFilter->OnReaderError(result); }

HRESULT DecoderInputPin::FillSample(IAsyncReader* reader, IMediaSample* sample, bool& more) {
    return m_pPullFilter->FillSample(reader, sample, more);
}

HRESULT DecoderInputPin::DeliverSample(IMediaSample* sample) { return m_pPullFilter->DeliverSample(sample); }
