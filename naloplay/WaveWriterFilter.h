// A renderer of our own that writes the 16-bit PCM it receives into a WAV file and counts
// the buffers; it reports completion to the graph once the stream has ended while running.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string>

#include "winsupport/PcmSinkFilter.h"
#include "winsupport/PcmSinkPin.h"
#include "naloplay/WaveFileWriter.h"

namespace naloplay {

class WaveWriterFilter;

class WaveWriterPin final : public winsupport::PcmSinkPin<WaveWriterFilter> {
public:
    explicit WaveWriterPin(WaveWriterFilter* filter);

    HRESULT Active() override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
};

class WaveWriterFilter final : public winsupport::PcmSinkFilter {
public:
    // A new filter with one reference for the caller, or null without memory.
    static WaveWriterFilter* Create(const std::wstring& path);

    // Completes the file once the graph has stopped; the first write error, if any, is kept.
    bool Finish(DWORD& error);
    std::uint64_t Buffers() const { return m_buffers; }
    std::uint64_t DataBytes() const { return m_file.DataBytes(); }
    // The first error met while writing (0: none).
    DWORD WriteError() const { return m_writeError; }

private:
    friend class WaveWriterPin;
    explicit WaveWriterFilter(const std::wstring& path);

    CCritSec m_fileLock;  // the streaming thread writes while the client thread may finish
    WaveWriterPin m_pin;
    std::wstring m_path;
    WaveFileWriter m_file;
    std::uint64_t m_buffers = 0;
    DWORD m_writeError = 0;
};

}  // namespace naloplay
