// A source filter of our own that serves a generated file through IAsyncReader, the way
// the system's async file source does, and breaks on request: a read of the sound data
// may fail or come back short, and the reader may refuse to flush. It counts the
// references the decoder holds on its reader and records every read of the sound data.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "dshowbase/CBaseFilter.h"
#include "dshowbase/CBasePin.h"
#include "tests/graph/harness/ComPtr.h"

namespace faults {

// What one read of the sound data does. A failure copies nothing; a success copies
// `copied` bytes (clamped to what the file has) and answers S_FALSE when that is fewer
// than asked, as the system's reader does at the end of a file.
struct ReadOutcome {
    HRESULT failure = S_OK;
    LONG copied = -1;  // negative: all that was asked
};

// Decides the outcome of the sound-data read number `read` (counted from 1 since the rule
// was set) of `length` bytes.
using ReadRule = std::function<ReadOutcome(int read, LONG length)>;

// The rules the tests use.
ReadRule FailRead(int failing, HRESULT failure);
// Every read copies keep(length) bytes.
ReadRule ShortReads(std::function<LONG(LONG length)> keep);

struct ReadRecord {
    LONGLONG position = 0;
    LONG length = 0;
    LONG copied = 0;  // 0 for a failed read
    HRESULT result = S_OK;
};

class FaultSource;

class FaultSourcePin final : public CBasePin {
public:
    FaultSourcePin(FaultSource* source, CCritSec* lock);

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // Hands the peer the allocator to use, if one is set, before connecting as usual.
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;

private:
    // IAsyncReader shares BeginFlush/EndFlush with IPin, so it is an object of its own. Its
    // references go to the filter and are also counted apart.
    class Reader final : public IAsyncReader {
    public:
        explicit Reader(FaultSource* source) : m_pSource(source) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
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
        FaultSource* m_pSource;  // not counted: the reader lives inside it
    };

    FaultSource* m_pSource;
    Reader m_reader;
};

class FaultSource final : public CBaseFilter {
public:
    static graphtest::ComPtr<FaultSource> Create(std::vector<std::uint8_t> file);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    IPin* OutputPin() { return &m_pin; }
    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(this); }
    const std::vector<std::uint8_t>& File() const { return m_file; }

    // Faults. A rule applies to the sound-data reads after it is set; null serves them all.
    void SetReadRule(ReadRule rule);
    void SetBeginFlushResult(HRESULT result);
    // The allocator the pin hands its peer through IMemInputPin::NotifyAllocator before
    // each connection (null: none).
    void OfferAllocator(IMemAllocator* allocator);

    // Observations.
    std::vector<ReadRecord> DataReads() const;
    std::size_t DataReadCount() const;
    int BeginFlushCount() const;
    // References held on the reader by others than this filter.
    LONG ReaderReferences() const { return m_readerReferences; }

private:
    friend class FaultSourcePin;
    explicit FaultSource(std::vector<std::uint8_t> file);
    ~FaultSource() override;

    HRESULT Read(LONGLONG position, LONG length, BYTE* buffer);

    CCritSec m_filterLock;
    FaultSourcePin m_pin;
    const std::vector<std::uint8_t> m_file;
    volatile LONG m_readerReferences = 0;

    mutable std::mutex m_mutex;  // guards everything below
    ReadRule m_rule;
    int m_readsUnderRule = 0;
    std::vector<ReadRecord> m_dataReads;
    HRESULT m_beginFlushResult = S_OK;
    int m_beginFlushes = 0;
    IMemAllocator* m_pOfferedAllocator = nullptr;  // counted
};

}  // namespace faults
