// The decoder's output pin: the transform output pin plus IMediaSeeking, which holds the
// stream's duration and turns a new start position into a reposition of the filter.
#pragma once

#include "dshowbase/CSourceSeeking.h"
#include "dshowbase/CTransformOutputPin.h"

class PullTransformFilter;

class DecoderOutputPin : public CTransformOutputPin, public CSourceSeeking {
public:
    DecoderOutputPin(const TCHAR* objectName, PullTransformFilter* filter, HRESULT* phr, LPCWSTR pinName);
    ~DecoderOutputPin() override;

    // IMediaSeeking is answered here and ends here (IMediaPosition is refused); the rest is
    // the transform output pin's.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The stored start, stop and rate as a new segment downstream (its result is not
    // looked at: a seek while unconnected still moves the position).
    void DeliverSeekSegment();

    // The start and the rate that were last set.
    REFERENCE_TIME CurrentStart();
    double CurrentRate();
    // Where production ends: the stop position once one was set since the input connected,
    // else none (an endless loop then plays on past the duration).
    REFERENCE_TIME PlaybackStop();
    // Moves the start without a seek: a rate change goes on from where playback got to.
    void SetCurrentStart(REFERENCE_TIME start);
    // Duration d, start 0, stop d.
    void SetStreamDuration(REFERENCE_TIME duration);
    REFERENCE_TIME GetStreamDuration();

protected:
    // A downstream filter seeking from inside Receive or end of stream would wait for the
    // worker it runs on.
    bool OnStreamingThread() override;
    // Repositions the filter, which announces the new segment downstream.
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override;
    HRESULT ChangeRate() override;

private:
    PullTransformFilter* m_pPullFilter;  // not counted
    bool m_bStopSet = false;             // under m_SeekingLock
};
