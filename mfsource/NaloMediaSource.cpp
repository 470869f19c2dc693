/*
 * Plays a sound file as a Media Foundation source with one audio stream, offered as 16-bit PCM or
 * as float. Open connects the engine to the byte stream and builds the presentation. After that,
 * client calls check and change the logical state under the lock and append a command, and a
 * single work item runs the commands in order. Running them moves the engine, queues events and
 * turns sample requests into samples. Shutdown takes the event queue and the stream out under the
 * same lock, and the later of it and the running work item gives the work queue back.
 */
#include "mfsource/NaloMediaSource.h"

#include <mferror.h>
#include <mmreg.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "mfsource/ByteStreamReader.h"
#include "mfsource/BufferSample.h"
#include "mfsource/MfDeclarations.h"
#include "mfsource/MfSourceGuids.h"
#include "mfsource/NaloMediaStream.h"
#include "mfsource/NaloPropertyHandler.h"
#include "settings/SettingsStore.h"

namespace mfsource {

namespace {

// Holds the section for a scope. The same thread may enter it again, so a method that holds it can
// call another that takes it.
class Lock {
public:
    explicit Lock(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~Lock() { LeaveCriticalSection(&m_section); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

// An audio type from a WAVEFORMATEX-like description, attribute by attribute.
HRESULT MakeAudioType(REFGUID subtype, UINT32 channels, UINT32 rate, UINT32 bits, IMFMediaType** type) {
    IMFMediaType* made = nullptr;
    HRESULT hr = MFCreateMediaType(&made);
    if (FAILED(hr)) return hr;
    // Bytes for one sample of every channel. Stereo at 44100 Hz gives 2 * (16 / 8) = 4 and 176400
    // bytes a second for PCM, and 2 * (32 / 8) = 8 and 352800 for float.
    const UINT32 blockAlign = channels * (bits / 8);
    const HRESULT steps[] = {made->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio),
                             made->SetGUID(MF_MT_SUBTYPE, subtype),
                             made->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels),
                             made->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate),
                             made->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, bits),
                             made->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, blockAlign),
                             made->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, blockAlign * rate),
                             made->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE)};
    // All the attributes have been tried by now; the first failure is the one returned, and the
    // half-made type never reaches the caller.
    for (HRESULT step : steps) {
        if (FAILED(step)) {
            made->Release();
            return step;
        }
    }
    *type = made;
    return S_OK;
}

// Gives a work queue back from a standard queue's thread.
class QueueRelease final : public CUnknown, public IMFAsyncCallback {
public:
    // Made with the creator's reference.
    explicit QueueRelease(DWORD queue) : CUnknown(TEXT("QueueRelease"), nullptr), m_queue(queue) {
        NonDelegatingAddRef();
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IMFAsyncCallback) return GetInterface(static_cast<IMFAsyncCallback*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(IMFAsyncResult*) override {
        MFUnlockWorkQueue(m_queue);
        return S_OK;
    }

private:
    const DWORD m_queue;
};

// For callers that may be running on the queue they give back: unlocking waits for that queue's
// running items, so doing it there would wait for itself. A standard queue's thread does the
// unlocking instead.
void ReleaseWorkQueueLater(DWORD queue) {
    QueueRelease* release = new (std::nothrow) QueueRelease(queue);
    if (!release) return;
    // If the item cannot be queued, the unlock happens here on the calling thread.
    if (FAILED(MFPutWorkItem(MFASYNC_CALLBACK_QUEUE_STANDARD, release, nullptr))) MFUnlockWorkQueue(queue);
    // Drops the creator's reference; a queued item holds its own until Invoke has run.
    release->Release();
}

}  // namespace

// One client call for the work queue, in the order the calls came.
// Owned by the call that makes it until it joins the list, then by the list until the work
// item that runs it deletes it.
class NaloMediaSource::Command final {
public:
    enum class Kind { Start, Pause, Stop, RequestSample };

    explicit Command(Kind kind) : kind(kind) { PropVariantInit(&position); }
    // Releases a token the command still owns, so a command deleted without being run, by Shutdown
    // or by a failed PutCommand, gives its token back.
    ~Command() {
        PropVariantClear(&position);
        if (token) token->Release();
    }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    const Kind kind;
    PROPVARIANT position;             // Start: VT_EMPTY or VT_I8
    State previous = State::Stopped;  // Start: the logical state the call found
    IUnknown* token = nullptr;        // RequestSample: counted, may be null
};

// Hands out a source with one reference that is not opened yet. Until Open has succeeded, Start
// and CreatePresentationDescriptor answer MF_E_NOT_INITIALIZED.
HRESULT NaloMediaSource::Create(IMFByteStream* byteStream, NaloMediaSource** source) {
    if (!byteStream || !source) return E_POINTER;
    *source = nullptr;
    NaloMediaSource* created = new (std::nothrow) NaloMediaSource(byteStream);
    if (!created) return E_OUTOFMEMORY;
    // The creator's reference has to exist before anything can fail, because the failure path
    // below destroys the object through Release.
    created->NonDelegatingAddRef();
    HRESULT hr = MFCreateEventQueue(&created->m_events);
    if (SUCCEEDED(hr)) hr = MFAllocateWorkQueue(&created->m_workQueue);
    if (FAILED(hr)) {
        created->Shutdown();
        created->Release();
        return hr;
    }
    // Set only once the queue has been allocated, so Shutdown and the destructor never unlock a
    // queue that was not obtained.
    created->m_workQueueLocked = true;
    *source = created;
    return S_OK;
}

NaloMediaSource::NaloMediaSource(IMFByteStream* byteStream)
    : CUnknown(TEXT("NaloMediaSource"), nullptr), m_byteStream(byteStream), m_engine(*this) {
    InitializeCriticalSection(&m_lock);
    m_byteStream->AddRef();
}

// Members that Shutdown has already released are null by now, so nothing is released twice. No
// lock is taken, since no reference is left through which another thread could call.
NaloMediaSource::~NaloMediaSource() {
    for (IUnknown* token : m_requests) {
        if (token) token->Release();
    }
    if (m_events) m_events->Release();
    if (m_stream) m_stream->Release();
    if (m_presentation) m_presentation->Release();
    if (m_byteStream) m_byteStream->Release();
    for (Command* command : m_commands) delete command;
    // A client that never shut the source down leaves the queue to be given back here, from
    // another queue: the last reference may go inside one of this queue's own items.
    if (m_workQueueLocked) ReleaseWorkQueueLater(m_workQueue);
    DeleteCriticalSection(&m_lock);
}

// Reads the file, so it belongs on a work queue's thread. It must succeed before the source is
// handed out; after a failure the caller shuts the source down, as the byte-stream handler's
// creation does.
HRESULT NaloMediaSource::Open() {
    ByteStreamReader reader(m_byteStream);
    // The engine asks for its setup through this callback while it connects, so the loop settings
    // are read once per opened file and later changes to them do not reach this source.
    const engine::Result result = m_engine.ConnectStream(&reader, [](const engine::PlaybackEngine&) {
        engine::StreamSetup setup;
        setup.loop = settings::ReadLoopSettings();
        return setup;
    });
    if (engine::Failed(result) || !m_engine.IsConnected()) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
    // The kind names the MIME type; the descriptor is the same for both.
    std::uint8_t first4[4] = {};
    if (reader.SyncRead(0, sizeof first4, first4) != engine::RESULT_OK) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
    m_bgmStream = sound::RecogniseSoundFile(first4) == sound::SoundFileKind::BgmStream;
    m_engine.SetRate(1.0);  // the presentation clock applies the rate: stamps stay media time
    m_properties = PropertiesOf(m_engine);
    // Endless needs both the forced loop and a loop point in the file. With either missing the
    // sound ends, and the presentation carries a duration.
    m_endless = m_engine.ForceLoop() && m_engine.HasLoopPoint();
    // Room for a buffer of float samples, twice the bytes of the PCM the engine writes.
    m_pcmBytes = m_engine.BufferBytes();
    // Holds one buffer of the engine's 16-bit PCM while DeliverOneSample converts it. The float
    // result, twice as long, goes into the Media Foundation buffer and not in here.
    m_pcm.reset(new (std::nothrow) std::uint8_t[m_pcmBytes ? m_pcmBytes : 1]);
    if (!m_pcm) return E_OUTOFMEMORY;
    return BuildPresentation();
}

// Each step runs only while hr is still a success, and the releases between them run either way,
// so a failure at any point falls through to one exit with nothing left held.
HRESULT NaloMediaSource::BuildPresentation() {
    const sound::WaveFormat& format = m_engine.OutputFormat();
    IMFMediaType* types[2] = {};
    HRESULT hr = MakeAudioType(MFAudioFormat_PCM, format.nChannels, format.nSamplesPerSec, 16, &types[0]);
    if (SUCCEEDED(hr)) hr = MakeAudioType(MFAudioFormat_Float, format.nChannels, format.nSamplesPerSec, 32, &types[1]);

    IMFStreamDescriptor* streamDescriptor = nullptr;
    if (SUCCEEDED(hr)) hr = MFCreateStreamDescriptor(0, 2, types, &streamDescriptor);
    IMFMediaTypeHandler* handler = nullptr;
    if (SUCCEEDED(hr)) hr = streamDescriptor->GetMediaTypeHandler(&handler);
    // PCM is the current type until the client picks another, which is also what UsesFloat falls
    // back to.
    if (SUCCEEDED(hr)) hr = handler->SetCurrentMediaType(types[0]);
    if (handler) handler->Release();
    // The stream descriptor keeps its own references to the types, so ours go back whether or not
    // it was made.
    for (IMFMediaType* type : types) {
        if (type) type->Release();
    }

    IMFPresentationDescriptor* presentation = nullptr;
    if (SUCCEEDED(hr)) hr = MFCreatePresentationDescriptor(1, &streamDescriptor, &presentation);
    if (SUCCEEDED(hr)) hr = presentation->SelectStream(0);
    // An endless presentation has no duration attribute at all, which tells clients that its
    // length is unknown.
    if (SUCCEEDED(hr) && !m_endless) {
        hr = presentation->SetUINT64(MF_PD_DURATION, static_cast<UINT64>(m_engineDuration));
    }
    if (SUCCEEDED(hr)) {
        hr = presentation->SetString(PD_MIME_TYPE, m_bgmStream ? BGMSTREAM_MIME_TYPE : SEWAVE_MIME_TYPE);
    }
    NaloMediaStream* stream = nullptr;
    if (SUCCEEDED(hr)) hr = NaloMediaStream::Create(this, streamDescriptor, &stream);
    if (streamDescriptor) streamDescriptor->Release();
    if (FAILED(hr)) {
        if (presentation) presentation->Release();
        return hr;
    }
    // Both pointers appear together under the lock, so a client call sees either no presentation
    // or a complete one. The references from their creation pass to the members, and Shutdown or
    // the destructor releases them.
    Lock lock(m_lock);
    m_presentation = presentation;
    m_stream = stream;
    return S_OK;
}

// ---- IUnknown ----

STDMETHODIMP NaloMediaSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Identity goes through the base class, so that every interface of the object gives the same
    // IUnknown pointer.
    if (riid == IID_IUnknown) return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    // IMFMediaSource derives from the event generator, so one pointer serves both.
    if (riid == IID_IMFMediaEventGenerator || riid == IID_IMFMediaSource) {
        *ppv = static_cast<IMFMediaSource*>(this);
    } else if (riid == IID_IMFGetService) {
        *ppv = static_cast<IMFGetService*>(this);
    } else if (riid == IID_IMFRateSupport) {
        *ppv = static_cast<IMFRateSupport*>(this);
    } else if (riid == IID_IMFRateControl) {
        *ppv = static_cast<IMFRateControl*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// ---- IMFMediaEventGenerator ----

STDMETHODIMP NaloMediaSource::GetEvent(DWORD flags, IMFMediaEvent** event) {
    IMFMediaEventQueue* events = nullptr;
    {
        Lock lock(m_lock);
        if (m_shutDown) return MF_E_SHUTDOWN;
        events = m_events;
        // The extra reference keeps the queue alive if Shutdown releases the member while this
        // call is waiting.
        events->AddRef();
    }
    // A blocking wait holds no lock of ours: Shutdown ends it.
    HRESULT hr = events->GetEvent(flags, event);
    events->Release();
    return hr;
}

STDMETHODIMP NaloMediaSource::BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
    Lock lock(m_lock);
    if (m_shutDown) return MF_E_SHUTDOWN;
    return m_events->BeginGetEvent(callback, state);
}

STDMETHODIMP NaloMediaSource::EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
    Lock lock(m_lock);
    if (m_shutDown) return MF_E_SHUTDOWN;
    return m_events->EndGetEvent(result, event);
}

STDMETHODIMP NaloMediaSource::QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                         const PROPVARIANT* value) {
    Lock lock(m_lock);
    if (m_shutDown) return MF_E_SHUTDOWN;
    return m_events->QueueEventParamVar(type, extendedType, status, value);
}

// ---- IMFMediaSource ----

STDMETHODIMP NaloMediaSource::GetCharacteristics(DWORD* characteristics) {
    if (!characteristics) return E_POINTER;
    Lock lock(m_lock);
    if (m_shutDown) return MF_E_SHUTDOWN;
    *characteristics = MFMEDIASOURCE_CAN_SEEK | MFMEDIASOURCE_CAN_PAUSE;
    return S_OK;
}

STDMETHODIMP NaloMediaSource::CreatePresentationDescriptor(IMFPresentationDescriptor** descriptor) {
    if (!descriptor) return E_POINTER;
    Lock lock(m_lock);
    if (m_shutDown) return MF_E_SHUTDOWN;
    if (!m_presentation) return MF_E_NOT_INITIALIZED;
    // The clone shares the stream descriptor, so a media type the client sets through its copy is
    // the one UsesFloat finds later.
    return m_presentation->Clone(descriptor);
}

// Called under m_lock. The command joins the list; one work item at a time drains it, so
// no item of ours is ever left queued when the queue is given back (Wine 8 neither runs nor
// releases items still queued then, and each holds the source).
HRESULT NaloMediaSource::PutCommand(Command* command) {
    // The command joins the list before the check, so a work item already scheduled picks it up
    // and no second one is needed.
    m_commands.push_back(command);
    if (m_pumpScheduled) return S_OK;
    const HRESULT hr = MFPutWorkItem(m_workQueue, this, nullptr);
    if (FAILED(hr)) {
        // The lock has been held since the push, so the last entry is still this command. From
        // here on it is gone, and callers must not touch it after PutCommand.
        m_commands.pop_back();
        delete command;
        return hr;
    }
    m_pumpScheduled = true;
    return S_OK;
}

STDMETHODIMP NaloMediaSource::Start(IMFPresentationDescriptor* descriptor, const GUID* timeFormat,
                                    const PROPVARIANT* startPosition) {
    // VT_EMPTY means from where the source stands, or from 0 after a stop. VT_I8 is a position in
    // 100-nanosecond units, so 5 seconds is 50000000; negative ones are refused.
    if (!descriptor || !startPosition) return E_INVALIDARG;
    if (timeFormat && *timeFormat != GUID_NULL) return MF_E_UNSUPPORTED_TIME_FORMAT;
    if (startPosition->vt != VT_EMPTY && startPosition->vt != VT_I8) return MF_E_UNSUPPORTED_TIME_FORMAT;
    if (startPosition->vt == VT_I8 && startPosition->hVal.QuadPart < 0) return MF_E_INVALIDREQUEST;

    Command* command = new (std::nothrow) Command(Command::Kind::Start);
    if (!command) return E_OUTOFMEMORY;
    PropVariantCopy(&command->position, startPosition);
    Lock lock(m_lock);
    if (m_shutDown) {
        delete command;
        return MF_E_SHUTDOWN;
    }
    if (!m_presentation) {
        delete command;
        return MF_E_NOT_INITIALIZED;
    }
    // Kept because m_state moves on at the call, while the command runs later. RunStart needs the
    // state as it was at this call to tell a resume, a seek and a fresh start apart.
    command->previous = m_state;
    m_state = State::Started;
    return PutCommand(command);
}

STDMETHODIMP NaloMediaSource::Pause() {
    Lock lock(m_lock);
    if (m_shutDown) return MF_E_SHUTDOWN;
    // The test uses the logical state, which Start has already changed, so a Pause right after
    // Start is accepted even if the start has not run yet. A second Pause is refused.
    if (m_state != State::Started) return MF_E_INVALID_STATE_TRANSITION;
    Command* command = new (std::nothrow) Command(Command::Kind::Pause);
    if (!command) return E_OUTOFMEMORY;
    m_state = State::Paused;
    return PutCommand(command);
}

// Accepted in every state before shutdown, even when already stopped; each call queues its own
// stop and so its own stopped events.
STDMETHODIMP NaloMediaSource::Stop() {
    Lock lock(m_lock);
    if (m_shutDown) return MF_E_SHUTDOWN;
    Command* command = new (std::nothrow) Command(Command::Kind::Stop);
    if (!command) return E_OUTOFMEMORY;
    m_state = State::Stopped;
    return PutCommand(command);
}

HRESULT NaloMediaSource::RequestSample(IUnknown* token) {
    Lock lock(m_lock);
    if (m_shutDown) return MF_E_SHUTDOWN;
    // A request while paused is accepted; it waits in m_requests until the next start serves it.
    if (m_state == State::Stopped) return MF_E_MEDIA_SOURCE_WRONGSTATE;
    // A request after the end is taken and dropped rather than refused: Wine's source
    // reader asks again before it has seen the end-of-stream event and would fail the
    // application's read with the refusal.
    Command* command = new (std::nothrow) Command(Command::Kind::RequestSample);
    if (!command) return E_OUTOFMEMORY;
    command->token = token;
    // The command's own reference. It moves to m_requests when the command runs and is released
    // once the request is served or dropped.
    if (token) token->AddRef();
    return PutCommand(command);
}

bool NaloMediaSource::IsShutDown() {
    Lock lock(m_lock);
    return m_shutDown;
}

STDMETHODIMP NaloMediaSource::Shutdown() {
    IMFMediaEventQueue* events = nullptr;
    NaloMediaStream* stream = nullptr;
    bool unlockQueue = false;
    {
        Lock lock(m_lock);
        if (m_shutDown) return MF_E_SHUTDOWN;
        m_shutDown = true;
        // Moved out and nulled under the lock, so no later call can reach them and the destructor
        // does not release them again.
        events = m_events;
        m_events = nullptr;
        stream = m_stream;
        m_stream = nullptr;
        // Commands that have not run are discarded, so no events follow for them.
        for (Command* command : m_commands) delete command;
        m_commands.clear();
        // With a work item scheduled or running, that item gives the queue back when done.
        unlockQueue = m_workQueueLocked && !m_pumpScheduled;
        if (unlockQueue) m_workQueueLocked = false;
    }
    // Outside the lock: the queue's release lets a running command finish, which may
    // need the lock to see that the source is shut down.
    if (events) {
        events->Shutdown();
        events->Release();
    }
    if (stream) {
        stream->Shutdown();
        stream->Release();
    }
    if (unlockQueue) MFUnlockWorkQueue(m_workQueue);
    return S_OK;
}

// ---- IMFGetService, rates ----

STDMETHODIMP NaloMediaSource::GetService(REFGUID service, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsShutDown()) return MF_E_SHUTDOWN;
    if (service == MF_RATE_CONTROL_SERVICE) {
        // The rate interfaces are the source's own, so the pointer handed out holds a reference to
        // the source. Other interfaces are refused under this service even where QueryInterface
        // would answer them.
        if (riid == IID_IMFRateSupport || riid == IID_IMFRateControl) return QueryInterface(riid, object);
        return E_NOINTERFACE;
    }
    if (service == MF_PROPERTY_HANDLER_SERVICE) {
        if (!m_presentation) return MF_E_NOT_INITIALIZED;
        return NaloPropertyHandler::CreateFor(m_properties, riid, object);
    }
    return MF_E_UNSUPPORTED_SERVICE;
}

// Any forward rate, as the decoder filter takes any positive rate; no thinning, no reverse.
HRESULT NaloMediaSource::RateBound(MFRATE_DIRECTION direction, BOOL thin, float bound, float* rate) {
    if (!rate) return E_POINTER;
    if (IsShutDown()) return MF_E_SHUTDOWN;
    if (direction == MFRATE_REVERSE) return MF_E_REVERSE_UNSUPPORTED;
    if (thin) return MF_E_THINNING_UNSUPPORTED;
    *rate = bound;
    return S_OK;
}

STDMETHODIMP NaloMediaSource::GetSlowestRate(MFRATE_DIRECTION direction, BOOL thin, float* rate) {
    // FLT_MIN is the smallest normal float, so this bound agrees with IsRateSupported, which
    // refuses denormal rates.
    return RateBound(direction, thin, FLT_MIN, rate);
}

STDMETHODIMP NaloMediaSource::GetFastestRate(MFRATE_DIRECTION direction, BOOL thin, float* rate) {
    return RateBound(direction, thin, FLT_MAX, rate);
}

STDMETHODIMP NaloMediaSource::IsRateSupported(BOOL thin, float rate, float* nearest) {
    if (IsShutDown()) return MF_E_SHUTDOWN;
    // The default for every refusal after shutdown is ruled out: -2 and 0 both leave 1.0 here,
    // while an accepted 1.5 is returned as it is.
    if (nearest) *nearest = 1.0f;
    if (thin) return MF_E_THINNING_UNSUPPORTED;
    if (rate < 0.0f) return MF_E_REVERSE_UNSUPPORTED;
    // Zero, infinite and denormal rates are refused as the filter refuses them (also NaN).
    if (!(rate > 0.0f) || !std::isnormal(rate)) return MF_E_UNSUPPORTED_RATE;
    if (nearest) *nearest = rate;
    return S_OK;
}

STDMETHODIMP NaloMediaSource::SetRate(BOOL thin, float rate) {
    HRESULT hr = IsRateSupported(thin, rate, nullptr);
    if (FAILED(hr)) return hr;
    Lock lock(m_lock);
    // Asked again because IsRateSupported let go of the lock, and m_events is null after a
    // shutdown in between.
    if (m_shutDown) return MF_E_SHUTDOWN;
    // Stored for GetRate and reported by the event; the engine keeps its rate of 1.0, so sample
    // times do not change.
    m_rate = rate;
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_R4;
    value.fltVal = rate;
    return m_events->QueueEventParamVar(MESourceRateChanged, GUID_NULL, S_OK, &value);
}

STDMETHODIMP NaloMediaSource::GetRate(BOOL* thin, float* rate) {
    if (!rate) return E_POINTER;
    Lock lock(m_lock);
    if (m_shutDown) return MF_E_SHUTDOWN;
    if (thin) *thin = FALSE;
    *rate = m_rate;
    return S_OK;
}

// ---- the work queue ----

STDMETHODIMP NaloMediaSource::GetParameters(DWORD*, DWORD*) { return E_NOTIMPL; }

// Runs commands until the list is empty. The run state, the request list and the engine's position
// are used here without the lock, which holds because only one such item exists at a time.
STDMETHODIMP NaloMediaSource::Invoke(IMFAsyncResult*) {
    for (;;) {
        Command* command = nullptr;
        {
            Lock lock(m_lock);
            // The empty check and the clearing of m_pumpScheduled share one hold of the lock. A
            // command added just before is seen by this loop, and one added just after schedules a
            // new item, so none is stranded.
            if (m_shutDown || m_commands.empty()) {
                m_pumpScheduled = false;
                // Shutdown left the queue to be given back once this item is done.
                if (m_shutDown && m_workQueueLocked) {
                    m_workQueueLocked = false;
                    ReleaseWorkQueueLater(m_workQueue);
                }
                return S_OK;
            }
            command = m_commands.front();
            m_commands.pop_front();
        }
        // Runs outside the lock, so client calls and Shutdown do not wait for a file read.
        switch (command->kind) {
            case Command::Kind::Start: RunStart(*command); break;
            case Command::Kind::Pause: RunPause(); break;
            case Command::Kind::Stop: RunStop(); break;
            case Command::Kind::RequestSample:
                m_requests.push_back(command->token);
                // The request list owns the reference now; without this the command's destructor
                // would release it too.
                command->token = nullptr;
                ServeRequests();
                break;
        }
        delete command;
    }
}

namespace {

// Queues an event carrying an 8-byte time on a source or a stream.
template <class Generator>
void QueueTimeEvent(Generator* generator, MediaEventType type, LONGLONG time) {
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_I8;
    value.hVal.QuadPart = time;
    generator->QueueEvent(type, GUID_NULL, S_OK, &value);
}

}  // namespace

void NaloMediaSource::RunStart(Command& command) {
    NaloMediaStream* stream = HeldStream();
    // No stream means the source was shut down after this command was taken from the list.
    if (!stream) return;

    const bool seek = command.position.vt == VT_I8;
    if (seek) {
        m_engine.SetStartPosition(command.position.hVal.QuadPart);
    } else if (command.previous == State::Stopped) {
        m_engine.SetStartPosition(0);
    }
    const LONGLONG position = m_engine.CurrentPosition();
    // Makes DeliverOneSample mark the next sample as a discontinuity. A plain resume goes on where
    // it paused and is not marked.
    if (seek || command.previous == State::Stopped) m_newRun = true;
    m_runEnded = false;

    PROPVARIANT streamValue;
    PropVariantInit(&streamValue);
    streamValue.vt = VT_UNKNOWN;
    // Borrowed from the reference HeldStream took, so the value is not cleared here; that would
    // release it a second time.
    streamValue.punkVal = static_cast<IMFMediaStream*>(stream);
    // Comes before the started events, so that the client has the stream before it hears from it.
    // The first start announces a new stream, later ones an updated one.
    QueueEvent(m_everStarted ? MEUpdatedStream : MENewStream, GUID_NULL, S_OK, &streamValue);
    m_everStarted = true;

    // A new position while running or paused is a seek; anything else a start.
    const bool seeked = seek && command.previous != State::Stopped;
    QueueTimeEvent(this, seeked ? MESourceSeeked : MESourceStarted, position);
    QueueTimeEvent(stream, seeked ? MEStreamSeeked : MEStreamStarted, position);
    stream->Release();

    m_runState = State::Started;
    // Requests that came in while paused are answered now, after the started events, so no sample
    // goes ahead of them.
    ServeRequests();
}

// Waiting requests are kept, unlike in RunStop, and are served by the next start.
void NaloMediaSource::RunPause() {
    m_runState = State::Paused;
    QueueEvent(MESourcePaused, GUID_NULL, S_OK, nullptr);
    QueueStreamEvent(MEStreamPaused);
}

void NaloMediaSource::RunStop() {
    m_runState = State::Stopped;
    DropRequests();
    QueueEvent(MESourceStopped, GUID_NULL, S_OK, nullptr);
    QueueStreamEvent(MEStreamStopped);
}

// Returns a counted pointer the caller must release, or null after shutdown. The reference keeps
// the stream usable outside the lock even if Shutdown runs meanwhile.
NaloMediaStream* NaloMediaSource::HeldStream() {
    Lock lock(m_lock);
    if (m_stream) m_stream->AddRef();
    return m_stream;
}

void NaloMediaSource::QueueStreamEvent(MediaEventType type) {
    NaloMediaStream* stream = HeldStream();
    if (!stream) return;
    stream->QueueEvent(type, GUID_NULL, S_OK, nullptr);
    stream->Release();
}

void NaloMediaSource::DropRequests() {
    for (IUnknown* token : m_requests) {
        if (token) token->Release();
    }
    m_requests.clear();
}

void NaloMediaSource::ServeRequests() {
    // Checked again for each request, because a shutdown can come from another thread between two
    // samples and EndStream changes m_runEnded inside the loop.
    while (m_runState == State::Started && !m_runEnded && !m_requests.empty() && !IsShutDown()) {
        IUnknown* token = m_requests.front();
        m_requests.pop_front();
        bool more = true;
        DeliverOneSample(token, more);
        if (token) token->Release();
        if (!more) EndStream();
    }
}

// Reads the stream's current media type. Any failure on the way answers false, so the samples go
// out as PCM.
bool NaloMediaSource::UsesFloat() {
    Lock lock(m_lock);
    if (!m_stream) return false;
    IMFStreamDescriptor* descriptor = nullptr;
    bool isFloat = false;
    if (SUCCEEDED(m_stream->GetStreamDescriptor(&descriptor))) {
        IMFMediaTypeHandler* handler = nullptr;
        if (SUCCEEDED(descriptor->GetMediaTypeHandler(&handler))) {
            IMFMediaType* type = nullptr;
            if (SUCCEEDED(handler->GetCurrentMediaType(&type))) {
                GUID subtype = GUID_NULL;
                isFloat = SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) && subtype == MFAudioFormat_Float;
                type->Release();
            }
            handler->Release();
        }
        descriptor->Release();
    }
    return isFloat;
}

// Fills one buffer from the engine and sends it as a sample event on the stream. ServeRequests
// looks only at more, so every failure here must clear it to end the stream.
HRESULT NaloMediaSource::DeliverOneSample(IUnknown* token, bool& more) {
    more = true;
    // Asked per sample: an application may change the type between reads.
    const bool asFloat = UsesFloat();
    // Float takes 4 bytes where PCM takes 2, so 4096 bytes of PCM need 8192 here.
    const DWORD capacity = asFloat ? m_pcmBytes * 2 : m_pcmBytes;
    IMFMediaBuffer* buffer = nullptr;
    HRESULT hr = MFCreateMemoryBuffer(capacity ? capacity : 1, &buffer);
    if (FAILED(hr)) {
        more = false;
        return hr;
    }
    BYTE* memory = nullptr;
    hr = buffer->Lock(&memory, nullptr, nullptr);
    if (FAILED(hr)) {
        buffer->Release();
        more = false;
        return hr;
    }
    // PCM goes straight into the buffer; for float it is converted from our own room.
    BufferSample filled(asFloat ? m_pcm.get() : memory, m_pcmBytes);
    ByteStreamReader reader(m_byteStream);
    const engine::Result result = m_engine.FillSample(&reader, &filled, more);
    DWORD length = filled.Length();
    if (asFloat) {
        const std::uint32_t samples = length / 2;
        const std::uint8_t* pcm = m_pcm.get();
        for (std::uint32_t i = 0; i < samples; ++i) {
            // Joins low and high byte into a signed sample. Bytes 00 C0 give 0xC000, which is
            // -16384 and scales to -0.5. The range runs from -1.0 to just under 1.0.
            const auto value = static_cast<std::int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
            const float scaled = static_cast<float>(value) / 32768.0f;
            std::memcpy(memory + 4 * i, &scaled, sizeof scaled);
        }
        length = samples * 4;
    }
    buffer->Unlock();
    if (engine::Failed(result)) {
        more = false;  // a failed read ends the stream, as it ends the filter's
        buffer->Release();
        return static_cast<HRESULT>(result);
    }
    // Nothing was written, so no sample event is queued. m_newRun stays set, and the mark goes to
    // the next sample that has data.
    if (length == 0) {
        buffer->Release();
        return S_FALSE;
    }
    buffer->SetCurrentLength(length);

    IMFSample* sample = nullptr;
    hr = MFCreateSample(&sample);
    if (SUCCEEDED(hr)) hr = sample->AddBuffer(buffer);
    buffer->Release();
    if (SUCCEEDED(hr) && filled.Timed()) {
        // The engine stamps from the last start position; the presentation counts from 0.
        const LONGLONG start = m_engine.SegmentStart() + filled.Start();
        hr = sample->SetSampleTime(start);
        if (SUCCEEDED(hr)) hr = sample->SetSampleDuration(filled.End() - filled.Start());
    }
    // The first sample of a run from a new position is marked, as the filter marks it.
    if (SUCCEEDED(hr) && (filled.Discontinuity() || m_newRun))
        hr = sample->SetUINT32(MFSampleExtension_Discontinuity, TRUE);
    // The token travels on the sample, so the client can match it to its request. The sample takes
    // its own reference, and ServeRequests releases the request's.
    if (SUCCEEDED(hr) && token) hr = sample->SetUnknown(MFSampleExtension_Token, token);
    if (SUCCEEDED(hr)) {
        NaloMediaStream* stream = HeldStream();
        // After a shutdown there is no stream to send on, and the sample is simply released below.
        if (stream) {
            PROPVARIANT value;
            PropVariantInit(&value);
            value.vt = VT_UNKNOWN;
            value.punkVal = sample;
            hr = stream->QueueEvent(MEMediaSample, GUID_NULL, S_OK, &value);
            stream->Release();
        }
    }
    if (sample) sample->Release();
    m_newRun = false;
    if (FAILED(hr)) more = false;
    return hr;
}

void NaloMediaSource::EndStream() {
    // Set first, so that the loop in ServeRequests stops and later requests are not served until a
    // start clears it.
    m_runEnded = true;
    DropRequests();
    // The stream's end goes out before the presentation's, since the presentation is over only
    // once its stream is.
    QueueStreamEvent(MEEndOfStream);
    QueueEvent(MEEndOfPresentation, GUID_NULL, S_OK, nullptr);
}

}  // namespace mfsource
