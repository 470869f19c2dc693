#include "NaloAudioCodec.h"

#include <mmreg.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "filter/DecoderInputPin.h"
#include "filter/DecoderOutputPin.h"
#include "filter/FilterGuids.h"
#include "page/PageGuid.h"
#include "settings/SettingsStore.h"

static_assert(sizeof(WAVEFORMATEX) == sizeof(sound::WaveFormat), "the engine's format is WAVEFORMATEX's layout");

CUnknown* WINAPI NaloAudioCodec::CreateInstance(LPUNKNOWN outer, HRESULT*) {
    return new (std::nothrow) NaloAudioCodec(outer);
}

NaloAudioCodec::NaloAudioCodec(IUnknown* outer)
    : PullTransformFilter(nullptr, outer, CLSID_NaloAudioCodec), m_Engine(*this) {}

STDMETHODIMP NaloAudioCodec::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
#ifdef NALO_STAGE_COUNTERS
    if (riid == IID_INaloStageCounters) return GetInterface(static_cast<INaloStageCounters*>(this), ppv);
#endif
    return PullTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP NaloAudioCodec::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;  // the count stays 0: no array to read
    pages->pElems[0] = CLSID_NaloSoundDecoderProp;
    pages->cElems = 1;
    return S_OK;
}

#ifdef NALO_STAGE_COUNTERS
STDMETHODIMP NaloAudioCodec::GetStageTotals(stagecounters::StageTotals* totals, ULONG bytes) {
    if (!totals) return E_POINTER;
    if (bytes != sizeof(stagecounters::StageTotals)) return E_INVALIDARG;
    CAutoLock lock(&m_csFilter);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    *totals = m_pDecoderInput ? m_pDecoderInput->Stages().Totals() : stagecounters::StageTotals{};
    return S_OK;
}
#endif

HRESULT NaloAudioCodec::CheckInputType(const CMediaType* mtIn) {
    if (!mtIn) return E_POINTER;
    if (mtIn->majortype == MEDIATYPE_Stream && mtIn->subtype == MEDIASUBTYPE_NaloSoundStream) return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

namespace {

// The PCM we deliver, told as WAVEFORMATEXTENSIBLE: its sub-format PCM, every sample's
// bits valid, and a speaker mask, if any, naming one speaker per channel.
bool SameAsExtensible(const BYTE* format, ULONG bytes, const WAVEFORMATEX& ours) {
    if (bytes < sizeof(WAVEFORMATEXTENSIBLE)) return false;
    WAVEFORMATEXTENSIBLE proposed;
    std::memcpy(&proposed, format, sizeof proposed);
    if (proposed.Format.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) return false;
    // The PCM sub-format has the value of MEDIASUBTYPE_PCM.
    if (proposed.SubFormat != MEDIASUBTYPE_PCM) return false;
    if (proposed.Samples.wValidBitsPerSample != ours.wBitsPerSample) return false;
    const DWORD mask = proposed.dwChannelMask;
    return mask == 0 || static_cast<WORD>(__builtin_popcount(mask)) == ours.nChannels;
}

// Only what we deliver: 16-bit PCM audio in a WAVEFORMATEX (or an extensible one saying the
// same) equal to ours, field by field. A proposal with wildcards is never taken as it is;
// a connection completes it from our own type.
HRESULT CheckOutputType(const CMediaType& proposed, const WAVEFORMATEX& ours) {
    if (proposed.majortype != MEDIATYPE_Audio || proposed.subtype != MEDIASUBTYPE_PCM ||
        proposed.formattype != FORMAT_WaveFormatEx)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!proposed.pbFormat || proposed.cbFormat < sizeof(PCMWAVEFORMAT)) return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEX format{};
    std::memcpy(&format, proposed.pbFormat, std::min<ULONG>(proposed.cbFormat, sizeof format));
    if (format.nChannels != ours.nChannels || format.nSamplesPerSec != ours.nSamplesPerSec ||
        format.nAvgBytesPerSec != ours.nAvgBytesPerSec || format.nBlockAlign != ours.nBlockAlign ||
        format.wBitsPerSample != ours.wBitsPerSample)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (format.wFormatTag == WAVE_FORMAT_PCM) return S_OK;
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && SameAsExtensible(proposed.pbFormat, proposed.cbFormat, ours))
        return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

}  // namespace

// The input must be our stream; an output type, when there is one, what we deliver for it.
HRESULT NaloAudioCodec::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
    HRESULT hr = CheckInputType(mtIn);
    if (FAILED(hr)) return hr;
    if (!mtOut) return S_OK;
    WAVEFORMATEX ours;
    std::memcpy(&ours, &m_Engine.OutputFormat(), sizeof ours);
    return CheckOutputType(*mtOut, ours);
}

HRESULT NaloAudioCodec::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
    if (!allocator || !request) return E_POINTER;
    std::uint32_t bytes = m_Engine.BufferBytes();
    if (bytes > 0x7FFFFFFFu) return E_OUTOFMEMORY;  // no sample can be that large
    request->cBuffers = 1;
    request->cbAlign = 512;
    request->cbBuffer = static_cast<long>(bytes);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer) return E_FAIL;
    return S_OK;
}

HRESULT NaloAudioCodec::GetMediaType(int position, CMediaType* pmt) {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    if (!pmt) return E_POINTER;
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetTemporalCompression(FALSE);
    // The engine's format, derived at input connection, is offered as it stands.
    const sound::WaveFormat& format = m_Engine.OutputFormat();
    if (!pmt->SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(WAVEFORMATEX))) return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT NaloAudioCodec::BreakConnect(PIN_DIRECTION direction) {
    if (direction == PINDIR_INPUT) m_Engine.Disconnect();
    return S_OK;
}

HRESULT NaloAudioCodec::CompleteConnect(PIN_DIRECTION direction, IPin*) {
    if (direction == PINDIR_OUTPUT) return S_OK;
    IAsyncReader* reader = m_pDecoderInput ? m_pDecoderInput->GetReader() : nullptr;
    if (!reader) return E_UNEXPECTED;
#ifdef NALO_STAGE_COUNTERS
    m_TimedDecoding.TimeOn(m_pDecoderInput->Stages());
    engine::BlockDecoding* const decoding = &m_TimedDecoding;
#else
    engine::BlockDecoding* const decoding = nullptr;  // the decoder itself, on the worker
#endif
    // The loop settings are read here, at each input connection, and only for a stream
    // the engine accepts.
    engine::Result result = m_Engine.ConnectStream(reader, [decoding](const engine::PlaybackEngine&) {
        return engine::StreamSetup{settings::ReadLoopSettings(), 0, decoding};
    });
    reader->Release();
    return engine::Failed(result) ? static_cast<HRESULT>(result) : S_OK;
}

void NaloAudioCodec::OnReaderError(HRESULT result) { m_Engine.OnReaderError(static_cast<engine::Result>(result)); }

HRESULT NaloAudioCodec::FillSample(IAsyncReader* reader, IMediaSample* sample, bool& more) {
#ifdef NALO_STAGE_COUNTERS
    StageClock& clock = m_pDecoderInput->Stages();
    StageTimedReader timedReader(reader, clock);
    StageTimedSample timedSample(sample, clock);
    return static_cast<HRESULT>(m_Engine.FillSample(&timedReader, &timedSample, more));
#else
    return static_cast<HRESULT>(m_Engine.FillSample(reader, sample, more));
#endif
}

HRESULT NaloAudioCodec::SetStartPosition(const REFERENCE_TIME& start) {
    return static_cast<HRESULT>(m_Engine.SetStartPosition(start));
}

void NaloAudioCodec::SetPlaybackRate(double rate) { m_Engine.SetRate(rate); }

REFERENCE_TIME NaloAudioCodec::CurrentPosition() { return m_Engine.CurrentPosition(); }

void NaloAudioCodec::SetStreamDuration(engine::MediaTime duration) {
    if (m_pDecoderOutput) m_pDecoderOutput->SetStreamDuration(duration);
}

// Asked by the engine on the worker alone, once a buffer: a stage of the worker's clock.
engine::MediaTime NaloAudioCodec::GetStopPosition() {
#ifdef NALO_STAGE_COUNTERS
    StageClock& clock = m_pDecoderInput->Stages();
    clock.Lap(stagecounters::Stage::ENGINE);
    const engine::MediaTime stop =
        m_pDecoderOutput ? m_pDecoderOutput->PlaybackStop() : engine::PlaybackEngine::NO_STOP;
    clock.Lap(stagecounters::Stage::STOP_QUERY);
    return stop;
#else
    return m_pDecoderOutput ? m_pDecoderOutput->PlaybackStop() : engine::PlaybackEngine::NO_STOP;
#endif
}

engine::MediaTime NaloAudioCodec::GetStreamDuration() {
    return m_pDecoderOutput ? m_pDecoderOutput->GetStreamDuration() : 0;
}
