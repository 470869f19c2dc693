// A source filter of our own that serves a file held in memory through IAsyncReader, the
// way the system's async file source does, and breaks on request: a read of the sound
// data may fail, come back short or wait until released, the reader may refuse to flush
// or not be offered at all, and the pin may offer other stream subtypes first. It counts
// the references others hold on its reader and records every read of the sound data.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "dshowbase/CBaseFilter.h"
#include "dshowbase/CBasePin.h"
#include "tests/support/common/ComPtr.h"

namespace testsupport {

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

class MemorySource;

class MemorySourcePin final : public CBasePin {
public:
    MemorySourcePin(MemorySource* source, CCritSec* lock);

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // Hands the peer the allocator to use, if one is set, before connecting as usual.
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;

private:
    // IAsyncReader shares BeginFlush/EndFlush with IPin, so it is an object of its own. Its
    // references go to the filter and are also counted apart. Only synchronous reads are
    // served.
    class Reader final : public IAsyncReader {
    public:
        explicit Reader(MemorySource* source) : m_pSource(source) {}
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
        MemorySource* m_pSource;  // not counted: the reader lives inside it
    };

    MemorySource* m_pSource;
    Reader m_reader;
};

class MemorySource final : public CBaseFilter {
public:
    static ComPtr<MemorySource> Create(std::vector<std::uint8_t> file);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    IPin* OutputPin() { return &m_pin; }
    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(this); }
    const std::vector<std::uint8_t>& File() const { return m_file; }
    // Serves another file from now on; only while nothing reads.
    void ReplaceFile(std::vector<std::uint8_t> file) { m_file = std::move(file); }

    // What the pin offers: these stream subtypes in order (ours alone unless set), and
    // IAsyncReader unless told not to.
    void OfferSubtypes(std::vector<GUID> subtypes);
    void OfferAsyncReader(bool offer);

    // Faults. A rule applies to the sound-data reads after it is set; null serves them all.
    void SetReadRule(ReadRule rule);
    void SetBeginFlushResult(HRESULT result);
    // While held, reads of the sound data wait until the hold is lifted.
    void HoldDataReads(bool hold);
    // The allocator the pin hands its peer through IMemInputPin::NotifyAllocator before
    // each connection (null: none).
    void OfferAllocator(IMemAllocator* allocator);

    // Observations.
    bool WaitUntilReadHeld(std::chrono::milliseconds limit) const;
    std::vector<ReadRecord> DataReads() const;
    std::size_t DataReadCount() const;
    // Every read, of the header too.
    std::size_t ReadCount() const;
    int BeginFlushCount() const;
    // References held on the reader by others than this filter.
    LONG ReaderReferences() const { return m_readerReferences; }

private:
    friend class MemorySourcePin;
    explicit MemorySource(std::vector<std::uint8_t> file);
    ~MemorySource() override;

    HRESULT Read(LONGLONG position, LONG length, BYTE* buffer);

    CCritSec m_filterLock;
    MemorySourcePin m_pin;
    std::vector<std::uint8_t> m_file;
    volatile LONG m_readerReferences = 0;

    mutable std::mutex m_mutex;  // guards everything below
    mutable std::condition_variable m_changed;
    std::vector<GUID> m_subtypes;
    bool m_offerAsyncReader = true;
    ReadRule m_rule;
    int m_readsUnderRule = 0;
    std::size_t m_reads = 0;
    std::vector<ReadRecord> m_dataReads;
    bool m_holdDataReads = false;
    int m_readsOnHold = 0;
    HRESULT m_beginFlushResult = S_OK;
    int m_beginFlushes = 0;
    IMemAllocator* m_pOfferedAllocator = nullptr;  // counted
};

}  // namespace testsupport
