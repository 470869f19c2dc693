#include "naloplay/WaveWriterFilter.h"

#include <evcode.h>

#include <cstring>
#include <new>

namespace naloplay {

namespace {
// {8C41F3A2-5D7E-4B06-9E1A-3F2C6B8D0E57}: a private class, never registered.
constexpr GUID CLSID_WaveWriterFilter = {0x8c41f3a2, 0x5d7e, 0x4b06, {0x9e, 0x1a, 0x3f, 0x2c, 0x6b, 0x8d, 0x0e, 0x57}};
}  // namespace

WaveWriterPin::WaveWriterPin(WaveWriterFilter* filter, CCritSec* lock)
    : Pcm16InputPin(TEXT("WaveWriterPin"), filter, lock, L"In"), m_pWriter(filter) {}

// The file is started when the graph first leaves the stopped state.
HRESULT WaveWriterPin::Active() {
    CAutoLock lock(&m_pWriter->m_fileLock);
    if (!m_pWriter->m_file.IsOpen() && m_pWriter->m_writeError == 0) {
        WAVEFORMATEX format{};
        const CMediaType& type = CurrentMediaType();
        std::memcpy(&format, type.pbFormat, type.cbFormat < sizeof format ? type.cbFormat : sizeof format);
        DWORD error = 0;
        if (!m_pWriter->m_file.Open(m_pWriter->m_path, format, error)) {
            m_pWriter->m_writeError = error;
            return HRESULT_FROM_WIN32(error);
        }
    }
    m_completionPending = false;
    return CBaseInputPin::Active();
}

HRESULT WaveWriterPin::Run(REFERENCE_TIME) {
    if (m_completionPending) m_pWriter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    m_completionPending = false;
    return S_OK;
}

STDMETHODIMP WaveWriterPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    BYTE* data = nullptr;
    if (FAILED(hr = sample->GetPointer(&data))) return hr;
    const long length = sample->GetActualDataLength();
    CAutoLock lock(&m_pWriter->m_fileLock);
    if (m_pWriter->m_writeError != 0) return S_FALSE;
    DWORD error = 0;
    if (length > 0 && !m_pWriter->m_file.Append(data, static_cast<DWORD>(length), error)) {
        m_pWriter->m_writeError = error;
        m_pWriter->NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(error), 0);
        return S_FALSE;
    }
    ++m_pWriter->m_buffers;
    return S_OK;
}

STDMETHODIMP WaveWriterPin::EndOfStream() {
    // Like any renderer, report completion only while running: the stream may well end
    // during the pause that comes before Run.
    CAutoLock lock(m_pLock);
    if (m_pWriter->State() == State_Running) m_pWriter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    else m_completionPending = true;
    return S_OK;
}

STDMETHODIMP WaveWriterPin::BeginFlush() {
    {
        CAutoLock lock(m_pLock);
        m_completionPending = false;
    }
    return CBaseInputPin::BeginFlush();
}

WaveWriterFilter* WaveWriterFilter::Create(const std::wstring& path) {
    WaveWriterFilter* filter = new (std::nothrow) WaveWriterFilter(path);
    if (filter) filter->AddRef();
    return filter;
}

WaveWriterFilter::WaveWriterFilter(const std::wstring& path)
    : CBaseFilter(TEXT("WaveWriterFilter"), nullptr, &m_filterLock, CLSID_WaveWriterFilter),
      m_pin(this, &m_filterLock),
      m_path(path) {}

STDMETHODIMP WaveWriterFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

bool WaveWriterFilter::Finish(DWORD& error) {
    CAutoLock lock(&m_fileLock);
    if (m_writeError != 0) {
        error = m_writeError;
        return false;
    }
    if (!m_file.IsOpen()) {
        error = ERROR_NO_DATA;
        return false;
    }
    if (!m_file.Finish(error)) {
        m_writeError = error;
        return false;
    }
    return true;
}

}  // namespace naloplay
