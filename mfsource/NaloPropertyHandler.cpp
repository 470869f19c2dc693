/*
 * Answers property queries about one file from a FileProperties value that is filled at most once:
 * by Initialize, which runs the engine over the shell's stream, or by CreateFor, which copies in
 * properties already known. m_initialised guards the value: until it is set the reads give
 * E_UNEXPECTED, and afterwards Initialize refuses. GetCount and GetAt list the keys by index while
 * GetValue looks them up by key, so a new property has to be added in both places.
 */
#include "mfsource/NaloPropertyHandler.h"

#include <mfapi.h>
#include <mferror.h>

#include <cstring>
#include <new>

#include "engine/PlaybackEngine.h"
#include "mfsource/MfDeclarations.h"

namespace mfsource {

namespace {

// The keys the store answers, in the order GetAt gives them; the format only for PCM.
const PROPERTYKEY* const STORE_KEYS[] = {&KEY_MEDIA_DURATION, &KEY_AUDIO_SAMPLE_RATE, &KEY_AUDIO_CHANNEL_COUNT,
                                         &KEY_AUDIO_ENCODING_BITRATE, &KEY_AUDIO_FORMAT};
// The format key must stay last in STORE_KEYS, since it is hidden by counting one less: without
// 16-bit PCM the count is 4 and GetAt takes only indexes 0 to 3. A key that every file has goes
// before it and raises this number.
constexpr DWORD KEYS_WITHOUT_FORMAT = 4;

bool SameKey(REFPROPERTYKEY a, const PROPERTYKEY& b) { return a.fmtid == b.fmtid && a.pid == b.pid; }

// The engine's reader over an IStream: a seek and one read, never more than asked.
class StreamReader {
public:
    // The stream is borrowed, not counted; the reader lives only inside Initialize, whose caller
    // holds the stream.
    explicit StreamReader(IStream* stream) : m_stream(stream) {}
    engine::Result SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) {
        if (!buffer) return engine::RESULT_POINTER;
        // A negative length must stop here, because the cast to ULONG below would turn -1 into
        // 4294967295.
        if (position < 0 || length < 0) return engine::RESULT_FAIL;
        LARGE_INTEGER offset;
        offset.QuadPart = position;
        HRESULT hr = m_stream->Seek(offset, STREAM_SEEK_SET, nullptr);
        if (FAILED(hr)) return hr;
        ULONG got = 0;
        hr = m_stream->Read(buffer, static_cast<ULONG>(length), &got);
        if (FAILED(hr)) return hr;
        // Read can succeed with fewer bytes than asked, so the count decides: 40 bytes got out of
        // 64 asked is RESULT_FALSE, which is not a failure code.
        return got == static_cast<ULONG>(length) ? engine::RESULT_OK : engine::RESULT_FALSE;
    }

private:
    IStream* m_stream;
};

// The engine needs a host; the properties need only the one pass, so nothing is kept.
class HeaderHost final : public engine::EngineHost {
public:
    void SetStreamDuration(engine::MediaTime) override {}
    engine::MediaTime GetStreamDuration() override { return 0; }
    engine::MediaTime GetStopPosition() override { return engine::PlaybackEngine::NO_STOP; }
};

}  // namespace

// The HRESULT argument is left untouched, so a failed allocation shows only as the null return.
CUnknown* WINAPI NaloPropertyHandler::CreateInstance(LPUNKNOWN outer, HRESULT*) {
    return new (std::nothrow) NaloPropertyHandler(outer);
}

HRESULT NaloPropertyHandler::CreateFor(const FileProperties& properties, REFIID riid, void** object) {
    NaloPropertyHandler* handler = new (std::nothrow) NaloPropertyHandler(nullptr);
    if (!handler) return E_OUTOFMEMORY;
    handler->m_properties = properties;
    handler->m_initialised = true;
    // Holds the object across the query. If riid is refused, the release below destroys the
    // handler; if it is granted, the caller's reference is the only one left.
    handler->NonDelegatingAddRef();
    HRESULT hr = handler->NonDelegatingQueryInterface(riid, object);
    handler->NonDelegatingRelease();
    return hr;
}

NaloPropertyHandler::NaloPropertyHandler(IUnknown* outer) : CUnknown(TEXT("NaloPropertyHandler"), outer) {}

STDMETHODIMP NaloPropertyHandler::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IInitializeWithStream) return GetInterface(static_cast<IInitializeWithStream*>(this), ppv);
    if (riid == IID_IPropertyStore) return GetInterface(static_cast<IPropertyStore*>(this), ppv);
    if (riid == IID_IPropertyStoreCapabilities) {
        return GetInterface(static_cast<IPropertyStoreCapabilities*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP NaloPropertyHandler::Initialize(IStream* stream, DWORD mode) {
    if (!stream) return E_POINTER;
    if (m_initialised) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    // STGM_READ is zero and cannot be tested as a bit, so read-only means that neither write bit
    // is set.
    if ((mode & (STGM_WRITE | STGM_READWRITE)) != 0) return STG_E_ACCESSDENIED;  // read-only
    // Declared before the engine that is built on it, so that it is destroyed after it.
    HeaderHost host;
    engine::PlaybackEngine engine(host);
    StreamReader reader(stream);
    const engine::Result result =
        engine.ConnectStream(&reader, [](const engine::PlaybackEngine&) { return engine::StreamSetup{}; });
    // A result that is no failure still does not count unless the engine is connected. The
    // engine's own code is not passed on, and m_initialised stays false, so a later Initialize is
    // still accepted.
    if (engine::Failed(result) || !engine.IsConnected()) return MF_E_INVALIDMEDIATYPE;
    m_properties = PropertiesOf(engine);
    m_initialised = true;
    return S_OK;
}

STDMETHODIMP NaloPropertyHandler::GetCount(DWORD* count) {
    if (!count) return E_POINTER;
    *count = 0;
    if (!m_initialised) return E_UNEXPECTED;
    *count = m_properties.pcm16 ? KEYS_WITHOUT_FORMAT + 1 : KEYS_WITHOUT_FORMAT;
    return S_OK;
}

STDMETHODIMP NaloPropertyHandler::GetAt(DWORD index, PROPERTYKEY* key) {
    if (!key) return E_POINTER;
    // GetCount also supplies the check for an uninitialised store and leaves out the format key
    // where it does not apply.
    DWORD count = 0;
    HRESULT hr = GetCount(&count);
    if (FAILED(hr)) return hr;
    if (index >= count) return E_INVALIDARG;
    *key = *STORE_KEYS[index];
    return S_OK;
}

STDMETHODIMP NaloPropertyHandler::GetValue(REFPROPERTYKEY key, PROPVARIANT* value) {
    if (!value) return E_POINTER;
    PropVariantInit(value);  // a key we do not hold reads as empty, with S_OK
    if (!m_initialised) return E_UNEXPECTED;
    if (SameKey(key, KEY_MEDIA_DURATION)) {
        value->vt = VT_UI8;
        value->uhVal.QuadPart = m_properties.duration;
    } else if (SameKey(key, KEY_AUDIO_SAMPLE_RATE)) {
        value->vt = VT_UI4;
        value->ulVal = m_properties.sampleRate;
    } else if (SameKey(key, KEY_AUDIO_CHANNEL_COUNT)) {
        value->vt = VT_UI4;
        value->ulVal = m_properties.channels;
    } else if (SameKey(key, KEY_AUDIO_ENCODING_BITRATE)) {
        value->vt = VT_UI4;
        value->ulVal = m_properties.encodingBitrate;
    } else if (SameKey(key, KEY_AUDIO_FORMAT) && m_properties.pcm16) {
        // Raw 16-bit PCM is the one codec here with a format GUID of its own.
        WCHAR text[40] = {};
        if (StringFromGUID2(MFAudioFormat_PCM, text, 40) == 0) return E_FAIL;
        // The GUID text has 38 characters, so with the NUL this is 39 * 2 = 78 bytes, which the
        // 40-character buffer holds.
        const size_t bytes = (wcslen(text) + 1) * sizeof(WCHAR);
        // PropVariantClear frees a VT_LPWSTR with CoTaskMemFree, so the text must come from this
        // allocator.
        value->pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!value->pwszVal) return E_OUTOFMEMORY;
        std::memcpy(value->pwszVal, text, bytes);
        // The type is set last: when the allocation fails the value is still VT_EMPTY, and
        // clearing it frees nothing.
        value->vt = VT_LPWSTR;
    }
    return S_OK;
}

STDMETHODIMP NaloPropertyHandler::SetValue(REFPROPERTYKEY, REFPROPVARIANT) { return STG_E_ACCESSDENIED; }

STDMETHODIMP NaloPropertyHandler::Commit() { return STG_E_ACCESSDENIED; }

// S_FALSE is the interface's way of saying no; it is a success code, so callers must compare it
// and not use FAILED.
STDMETHODIMP NaloPropertyHandler::IsPropertyWritable(REFPROPERTYKEY) { return S_FALSE; }

}  // namespace mfsource
