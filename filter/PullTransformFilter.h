// A transform filter that pulls its input itself: the input pin's worker asks the filter
// to fill each output sample and to deliver it, and a seek on the output pin moves the
// filter's position between a pause and a resume of that worker.
#pragma once

#include <dshow.h>

#include "dshowbase/CTransformFilter.h"

class DecoderInputPin;
class DecoderOutputPin;

class PullTransformFilter : public CTransformFilter {
public:
    PullTransformFilter(const TCHAR* objectName, IUnknown* outer, REFCLSID clsid);
    ~PullTransformFilter() override;

    // Creates both pins at the first call, whatever n is.
    CBasePin* GetPin(int n) override;

    // Pauses the worker, moves the position with SetStartPosition and, if a stream was
    // under way, announces the output pin's new segment and resumes the worker; the result
    // is SetStartPosition's.
    virtual HRESULT Reposition(const REFERENCE_TIME& start);
    // As the input's worker starts (the filter leaves the stopped state, its lock held):
    // every stream plays from the seeking part's start with stamps from 0, and begins with
    // a new segment downstream, whether or not a seek came before it.
    void BeginStream();
    // A new stop position has been stored (under m_csFilter): production ends there from
    // the next buffer on, since the filter asks the output pin for it at every buffer.
    virtual HRESULT OnStopChanged();
    // A new rate has been stored (under m_csFilter). While a stream is under way it goes
    // through the pause of a seek: from where playback has got to, a new segment at the
    // new rate with stamps from 0. Otherwise the next stream takes it up.
    virtual HRESULT OnRateChanged();
    // On the worker: the output pin's Deliver.
    virtual HRESULT DeliverSample(IMediaSample* sample);
    // On the worker: a fill, delivery or allocator failure ended production.
    virtual void OnReaderError(HRESULT result) = 0;
    // On the worker: one output buffer from the reader; clears more after the last one.
    virtual HRESULT FillSample(IAsyncReader* reader, IMediaSample* sample, bool& more) = 0;
    virtual HRESULT SetStartPosition(const REFERENCE_TIME& start) = 0;
    // The rate of the stamps; where playback has got to.
    virtual void SetPlaybackRate(double rate) = 0;
    virtual REFERENCE_TIME CurrentPosition() = 0;

    DecoderInputPin* DecoderInput() const { return m_pDecoderInput; }
    DecoderOutputPin* DecoderOutput() const { return m_pDecoderOutput; }

protected:
    // The same objects as m_pInput and m_pOutput, typed; no references of their own.
    DecoderInputPin* m_pDecoderInput = nullptr;
    DecoderOutputPin* m_pDecoderOutput = nullptr;
};
