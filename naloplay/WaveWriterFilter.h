// A renderer of our own that writes the 16-bit PCM it receives into a WAV file and counts
// the buffers; it reports completion to the graph once the stream has ended while running.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string>

#include "dshowbase/CBaseFilter.h"
#include "winsupport/Pcm16InputPin.h"
#include "naloplay/WaveFileWriter.h"

namespace naloplay {

class WaveWriterFilter;

class WaveWriterPin final : public winsupport::Pcm16InputPin {
public:
    WaveWriterPin(WaveWriterFilter* filter, CCritSec* lock);

    HRESULT Active() override;
    HRESULT Run(REFERENCE_TIME start) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;

private:
    WaveWriterFilter* m_pWriter;       // not counted: the filter owns the pin
    bool m_completionPending = false;  // the end came before Run; under the filter lock
};

class WaveWriterFilter final : public CBaseFilter, public IAMFilterMiscFlags {
public:
    // A new filter with one reference for the caller, or null without memory.
    static WaveWriterFilter* Create(const std::wstring& path);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    IPin* InputPin() { return &m_pin; }

    // Completes the file once the graph has stopped; the first write error, if any, is kept.
    bool Finish(DWORD& error);
    std::uint64_t Buffers() const { return m_buffers; }
    std::uint64_t DataBytes() const { return m_file.DataBytes(); }
    // The first error met while writing (0: none).
    DWORD WriteError() const { return m_writeError; }

private:
    friend class WaveWriterPin;
    explicit WaveWriterFilter(const std::wstring& path);

    CCritSec m_filterLock;
    CCritSec m_fileLock;  // the streaming thread writes while the client thread may finish
    WaveWriterPin m_pin;
    std::wstring m_path;
    WaveFileWriter m_file;
    std::uint64_t m_buffers = 0;
    DWORD m_writeError = 0;
};

}  // namespace naloplay
