// The decoder filter: MEDIATYPE_Stream of our subtype in, 16-bit PCM out. It pulls the file
// through its input pin and produces every buffer with the playback engine.
#pragma once

#include <dshow.h>
#include <ocidl.h>

#include "engine/PlaybackEngine.h"
#include "filter/PullTransformFilter.h"
#ifdef NALO_STAGE_COUNTERS
#include "filter/StageTimedCalls.h"
#endif

class NaloAudioCodec : public PullTransformFilter,
                       public ISpecifyPropertyPages,
#ifdef NALO_STAGE_COUNTERS
                       public INaloStageCounters,
#endif
                       private engine::EngineHost {
public:
    // The class factory's entry: a new filter (outer may be null), or null without memory.
    // phr is left alone.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // ISpecifyPropertyPages: the one loop settings page.
    STDMETHODIMP GetPages(CAUUID* pages) override;

#ifdef NALO_STAGE_COUNTERS
    // The worker's stage totals, for the graph benchmark.
    STDMETHODIMP GetStageTotals(stagecounters::StageTotals* totals, ULONG bytes) override;
#endif

    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    // One buffer of a quarter second's PCM, aligned to 512; serves the downstream
    // allocator and the input pin's own.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    // For the input: reads the header through the reader and sets the stream up.
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* otherPin) override;

    void OnReaderError(HRESULT result) override;
    HRESULT FillSample(IAsyncReader* reader, IMediaSample* sample, bool& more) override;
    HRESULT SetStartPosition(const REFERENCE_TIME& start) override;
    void SetPlaybackRate(double rate) override;
    REFERENCE_TIME CurrentPosition() override;

    // What the engine plays, for the tests.
    const engine::PlaybackEngine& Engine() const { return m_Engine; }

private:
    explicit NaloAudioCodec(IUnknown* outer);

    // engine::EngineHost: the output pin holds the duration and the stop.
    void SetStreamDuration(engine::MediaTime duration) override;
    engine::MediaTime GetStreamDuration() override;
    engine::MediaTime GetStopPosition() override;

    engine::PlaybackEngine m_Engine;
#ifdef NALO_STAGE_COUNTERS
    StageTimedDecoding m_TimedDecoding;
#endif
};
