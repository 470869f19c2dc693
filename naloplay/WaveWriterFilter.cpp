/*
 * Takes PCM samples from the graph and passes them to the file writer. Active opens the file with
 * the connected format, Receive appends the samples, and Finish completes the file after the run.
 * File, error and buffer count sit in the filter, and these three methods use them under
 * m_fileLock. An error kept in m_writeError blocks further writing.
 */
#include "naloplay/WaveWriterFilter.h"

#include <evcode.h>

#include <cstring>
#include <new>

namespace naloplay {

namespace {
// {8C41F3A2-5D7E-4B06-9E1A-3F2C6B8D0E57}: a private class, never registered.
constexpr GUID CLSID_WaveWriterFilter = {0x8c41f3a2, 0x5d7e, 0x4b06, {0x9e, 0x1a, 0x3f, 0x2c, 0x6b, 0x8d, 0x0e, 0x57}};
}  // namespace

WaveWriterPin::WaveWriterPin(WaveWriterFilter* filter) : PcmSinkPin(TEXT("WaveWriterPin"), filter) {}

// The file is started when the graph first leaves the stopped state.
HRESULT WaveWriterPin::Active() {
    CAutoLock lock(&m_pSink->m_fileLock);
    if (!m_pSink->m_file.IsOpen() && m_pSink->m_writeError == 0) {
        WAVEFORMATEX format{};
        const CMediaType& type = CurrentMediaType();
        // A 16-byte PCM format block lacks cbSize, which then stays 0; a longer block is cut to
        // sizeof format.
        std::memcpy(&format, type.pbFormat, type.cbFormat < sizeof format ? type.cbFormat : sizeof format);
        DWORD error = 0;
        if (!m_pSink->m_file.Open(m_pSink->m_path, format, error)) {
            m_pSink->m_writeError = error;
            return HRESULT_FROM_WIN32(error);
        }
    }
    ForgetCompletion();
    return CBaseInputPin::Active();
}

STDMETHODIMP WaveWriterPin::Receive(IMediaSample* sample) {
    // The base class decides first: anything but S_OK, such as S_FALSE during a flush, means the
    // sample must not be written.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    BYTE* data = nullptr;
    if (FAILED(hr = sample->GetPointer(&data))) return hr;
    const long length = sample->GetActualDataLength();
    CAutoLock lock(&m_pSink->m_fileLock);
    if (m_pSink->m_writeError != 0) return S_FALSE;
    DWORD error = 0;
    if (length > 0 && !m_pSink->m_file.Append(data, static_cast<DWORD>(length), error)) {
        // Once this is nonzero, the check above refuses later samples without another abort event.
        m_pSink->m_writeError = error;
        m_pSink->NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(error), 0);
        return S_FALSE;
    }
    ++m_pSink->m_buffers;
    return S_OK;
}

STDMETHODIMP WaveWriterPin::EndOfStream() {
    ReportCompletion();
    return S_OK;
}

STDMETHODIMP WaveWriterPin::BeginFlush() {
    ForgetCompletion();
    return CBaseInputPin::BeginFlush();
}

WaveWriterFilter* WaveWriterFilter::Create(const std::wstring& path) {
    WaveWriterFilter* filter = new (std::nothrow) WaveWriterFilter(path);
    if (filter) filter->AddRef();
    return filter;
}

// The base gets the address of m_pin before m_pin is constructed, so its constructor may store the
// pointer but not use the pin.
WaveWriterFilter::WaveWriterFilter(const std::wstring& path)
    : PcmSinkFilter(TEXT("WaveWriterFilter"), CLSID_WaveWriterFilter, Role::Renderer, &m_pin),
      m_pin(this),
      m_path(path) {}

bool WaveWriterFilter::Finish(DWORD& error) {
    CAutoLock lock(&m_fileLock);
    if (m_writeError != 0) {
        error = m_writeError;
        return false;
    }
    // No file is open if Active never ran or an earlier Finish already succeeded.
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
