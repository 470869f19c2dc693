// A filter with one input pin ("In") and one output pin ("Out") that turns each input
// sample into an output sample. m_csFilter guards state, connections and seeking;
// m_csReceive the streaming side.
#pragma once

#include "dshowbase/CBaseFilter.h"
#include "dshowbase/CMediaType.h"

class CTransformInputPin;
class CTransformOutputPin;

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const TCHAR* objectName, IUnknown* outer, REFCLSID clsid);
    // Deletes both pins.
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    // Creates both pins at the first call; 0 the input, 1 the output, otherwise null.
    CBasePin* GetPin(int n) override;
    // With both pins connected: the input pin is deactivated before m_csReceive is taken,
    // so a streaming thread that needs that lock can finish first.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // What a concrete transform decides.
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* pmt) = 0;
    // The per-sample step for pushed samples; none by default.
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);

    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    virtual HRESULT AlterQuality(Quality) { return S_FALSE; }

    // Connection hooks, called by the pins with their direction.
    virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
    virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

    // Streaming, called by the input pin: a pushed sample (under m_csReceive), end of
    // stream, flushes and new segments passed downstream.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    CTransformInputPin* InputPin() const { return m_pInput; }
    CTransformOutputPin* OutputPin() const { return m_pOutput; }

    // State, connections and seeks. Stop, a seek and a disconnect hold it while they wait
    // for a streaming thread, so nothing that thread calls may need it (LockOrder.h).
    CCritSec m_csFilter{lockorder::Rank::FILTER};
    // The streaming side; Stop takes it only once the input pin has stopped streaming.
    CCritSec m_csReceive{lockorder::Rank::RECEIVE};

protected:
    bool m_bEOSDelivered = false;
    CTransformInputPin* m_pInput = nullptr;
    CTransformOutputPin* m_pOutput = nullptr;
};
