// A test source on our base classes: one output pin that serves a byte vector through
// IAsyncReader, the way the system's async file source does, with faults to switch on.
#pragma once

#include <dshow.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "dshowbase/CBaseFilter.h"
#include "dshowbase/CBasePin.h"

class MemorySource;

class MemorySourcePin : public CBasePin {
public:
    MemorySourcePin(MemorySource* filter, CCritSec* lock);

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

private:
    // IAsyncReader shares BeginFlush/EndFlush with IPin, so it lives in an object of its own
    // whose references are the pin's. Only synchronous reads are served; a read across the
    // end copies what exists and answers S_FALSE, as the system's reader does.
    class Reader : public IAsyncReader {
    public:
        explicit Reader(MemorySourcePin* pin) : m_pPin(pin) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return m_pPin->QueryInterface(riid, ppv); }
        STDMETHODIMP_(ULONG) AddRef() override { return m_pPin->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_pPin->Release(); }
        STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override {
            return E_NOTIMPL;
        }
        STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
        STDMETHODIMP WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) override;
        STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
        STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
        STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;
        STDMETHODIMP BeginFlush() override;
        STDMETHODIMP EndFlush() override;

    private:
        MemorySourcePin* m_pPin;
    };

    MemorySource* m_pSource;
    Reader m_Reader;
};

class MemorySource : public CBaseFilter {
public:
    // A new source holds no reference; wrap it at once (ComPtr) or AddRef it.
    explicit MemorySource(std::vector<std::uint8_t> file);
    ~MemorySource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    MemorySourcePin* Pin() { return &m_Pin; }

    // Faults and controls.
    bool m_OfferAsyncReader = true;
    HRESULT m_BeginFlushResult = S_OK;
    // While set, reads of the sound data (beyond the 48 header bytes) wait until released.
    void HoldDataReads(bool hold);
    // Signalled when a read starts waiting on the hold.
    HANDLE ReadHeld() const { return m_ReadHeld; }

    std::atomic<int> m_SyncReads{0};
    std::atomic<int> m_ReaderFlushes{0};
    std::vector<std::uint8_t> m_File;
    // The stream subtypes the pin offers, in order (ours alone unless a test says otherwise).
    std::vector<GUID> m_Subtypes;
    HANDLE m_DataReadsOpen;  // manual reset: set while data reads may go on
    HANDLE m_ReadHeld;       // auto reset

private:
    CCritSec m_Lock;
    MemorySourcePin m_Pin;
};
