// The media source for one SeWave or BGMStream byte stream: one audio stream of 16-bit PCM
// (or the same samples as 32-bit float), looped as the user's settings ask, on the engine.
//
// Every call from a client only checks, changes the logical state and queues a command;
// the commands run in order on the source's own work queue, one work item at a time, which
// alone reads the byte stream and drives the engine. Shutdown waits for nothing but the one command that may be
// running, and holds no lock meanwhile.
#pragma once

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>

#include <deque>
#include <memory>

#include "dshowbase/CUnknown.h"
#include "engine/PlaybackEngine.h"
#include "mfsource/FileProperties.h"

namespace mfsource {

class NaloMediaStream;

class NaloMediaSource final : public CUnknown,
                              public IMFMediaSource,
                              public IMFGetService,
                              public IMFRateSupport,
                              public IMFRateControl,
                              public IMFAsyncCallback,
                              private engine::EngineHost {
public:
    // A source for byteStream with its work queue, not yet opened.
    static HRESULT Create(IMFByteStream* byteStream, NaloMediaSource** source);

    // Reads and checks the header and builds the presentation, once, on a work queue other
    // than the source's own. MF_E_UNSUPPORTED_BYTESTREAM_TYPE for a file that is not ours or
    // is refused.
    HRESULT Open();

    // IUnknown: counted as one of the module's objects, so the module stays loaded
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMFMediaEventGenerator
    STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override;
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override;
    STDMETHODIMP EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override;
    STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                            const PROPVARIANT* value) override;

    // IMFMediaSource
    STDMETHODIMP GetCharacteristics(DWORD* characteristics) override;
    STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor** descriptor) override;
    STDMETHODIMP Start(IMFPresentationDescriptor* descriptor, const GUID* timeFormat,
                       const PROPVARIANT* startPosition) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Shutdown() override;

    // IMFGetService
    STDMETHODIMP GetService(REFGUID service, REFIID riid, void** object) override;

    // IMFRateSupport
    STDMETHODIMP GetSlowestRate(MFRATE_DIRECTION direction, BOOL thin, float* rate) override;
    STDMETHODIMP GetFastestRate(MFRATE_DIRECTION direction, BOOL thin, float* rate) override;
    STDMETHODIMP IsRateSupported(BOOL thin, float rate, float* nearest) override;

    // IMFRateControl
    STDMETHODIMP SetRate(BOOL thin, float rate) override;
    STDMETHODIMP GetRate(BOOL* thin, float* rate) override;

    // IMFAsyncCallback: the commands, on the work queue
    STDMETHODIMP GetParameters(DWORD* flags, DWORD* queue) override;
    STDMETHODIMP Invoke(IMFAsyncResult* result) override;

    // From the stream.
    HRESULT RequestSample(IUnknown* token);
    bool IsShutDown();

private:
    enum class State { Stopped, Paused, Started };
    class Command;

    NaloMediaSource(IMFByteStream* byteStream);
    ~NaloMediaSource() override;

    // EngineHost: the duration the engine hands over; no stop position.
    void SetStreamDuration(engine::MediaTime duration) override { m_engineDuration = duration; }
    engine::MediaTime GetStreamDuration() override { return m_engineDuration; }
    engine::MediaTime GetStopPosition() override { return engine::PlaybackEngine::NO_STOP; }

    HRESULT BuildPresentation();
    // The slowest or fastest rate: bound, for forward playback without thinning.
    HRESULT RateBound(MFRATE_DIRECTION direction, BOOL thin, float bound, float* rate);
    HRESULT PutCommand(Command* command);  // under m_lock

    // On the work queue.
    void RunStart(Command& command);
    void RunPause();
    void RunStop();
    void ServeRequests();
    NaloMediaStream* HeldStream();               // the stream, counted, or none once shut down
    void QueueStreamEvent(MediaEventType type);  // on the stream, if there still is one
    void DropRequests();                         // every queued request given up
    HRESULT DeliverOneSample(IUnknown* token, bool& more);
    void EndStream();
    bool UsesFloat();

    CRITICAL_SECTION m_lock;  // the fields below up to the work queue's own; held briefly, calling nothing that waits
    bool m_shutDown = false;
    State m_state = State::Stopped;
    IMFMediaEventQueue* m_events = nullptr;
    NaloMediaStream* m_stream = nullptr;
    float m_rate = 1.0f;
    DWORD m_workQueue = 0;
    bool m_workQueueLocked = false;
    std::deque<Command*> m_commands;  // in the order of the calls, each owned by the list
    bool m_pumpScheduled = false;     // a work item is queued or running to drain them

    // Set once by Open, read-only afterwards.
    IMFByteStream* m_byteStream = nullptr;
    IMFPresentationDescriptor* m_presentation = nullptr;
    FileProperties m_properties{};
    bool m_endless = false;    // the loop section repeats until stopped: no duration
    bool m_bgmStream = false;  // a BGMStream file, else a SeWave one

    // The work queue's alone.
    engine::PlaybackEngine m_engine;
    engine::MediaTime m_engineDuration = 0;
    std::deque<IUnknown*> m_requests;  // tokens (may be null), each counted
    State m_runState = State::Stopped;
    bool m_everStarted = false;
    bool m_runEnded = false;
    bool m_newRun = false;  // the next sample is the first of a run from a new position
    std::unique_ptr<std::uint8_t[]> m_pcm;
    std::uint32_t m_pcmBytes = 0;
};

}  // namespace mfsource
