/*
 * Serves a byte vector held in memory as an IAsyncReader stream and makes chosen reads fail or
 * fall short. A peer gets the reader by asking the pin for IAsyncReader; its SyncRead ends in
 * FaultSource::Read, which consults the current rule, copies the bytes and records the result.
 * Rules may be set and observations taken while the peer is reading, so the rule, the counts and
 * the records share m_mutex. The file's bytes never change after construction and are read without
 * it.
 */
#include "tests/faults/support/FaultSource.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "module/Guids.h"
#include "sound/StreamDescriptor.h"

namespace faults {

namespace {
// {3F6C2A71-8D4B-4E15-A2C9-7B0E5D1F6A83}: never registered.
constexpr GUID CLSID_FaultSource = {0x3f6c2a71, 0x8d4b, 0x4e15, {0xa2, 0xc9, 0x7b, 0x0e, 0x5d, 0x1f, 0x6a, 0x83}};
}  // namespace

// Only the one read fails; any other outcome keeps its defaults, which ask for the full length.
// With failing = 3, reads 1 and 2 are served, 3 fails and 4 is served again.
ReadRule FailRead(int failing, HRESULT failure) {
    return [failing, failure](int read, LONG) {
        ReadOutcome outcome;
        if (read == failing) outcome.failure = failure;
        return outcome;
    };
}

// The result of keep still passes the limits in Read: more than length is cut to length, and a
// negative result serves the whole read.
ReadRule ShortReads(std::function<LONG(LONG length)> keep) {
    return [keep = std::move(keep)](int, LONG length) {
        ReadOutcome outcome;
        outcome.copied = keep(length);
        return outcome;
    };
}

FaultSourcePin::FaultSourcePin(FaultSource* source, CCritSec* lock)
    : CBasePin(TEXT("FaultSourcePin"), source, lock, nullptr, L"Output", PINDIR_OUTPUT),
      m_pSource(source),
      m_reader(source) {}

STDMETHODIMP FaultSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IAsyncReader) {
        *ppv = static_cast<IAsyncReader*>(&m_reader);
        // The reader's own AddRef, not the pin's, so that this reference shows in ReaderReferences
        // too.
        m_reader.AddRef();
        return S_OK;
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP FaultSourcePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
    IMemAllocator* offered = nullptr;
    {
        // The reference taken under the lock keeps the allocator alive if OfferAllocator replaces
        // it meanwhile, and lets the peer be called without m_mutex held.
        std::lock_guard lock(m_pSource->m_mutex);
        offered = m_pSource->m_pOfferedAllocator;
        if (offered) offered->AddRef();
    }
    if (offered && receivePin) {
        graphtest::ComPtr<IMemInputPin> input =
            graphtest::ComPtr<IPin>::Share(receivePin).As<IMemInputPin>(IID_IMemInputPin);
        // The peer's answer is not looked at: the connection is attempted even if it turns the
        // allocator down. FALSE means the samples are not read-only.
        if (input) input->NotifyAllocator(offered, FALSE);
        offered->Release();
    }
    return CBasePin::Connect(receivePin, pmt);
}

HRESULT FaultSourcePin::CheckMediaType(const CMediaType* pmt) {
    return pmt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FaultSourcePin::GetMediaType(int position, CMediaType* pmt) {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    pmt->SetType(&MEDIATYPE_Stream);
    pmt->SetSubtype(&MEDIASUBTYPE_NaloSoundStream);
    return S_OK;
}

STDMETHODIMP FaultSourcePin::Reader::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAsyncReader) {
        *ppv = static_cast<IAsyncReader*>(this);
        AddRef();
        return S_OK;
    }
    return m_pSource->m_pin.QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) FaultSourcePin::Reader::AddRef() {
    InterlockedIncrement(&m_pSource->m_readerReferences);
    return m_pSource->AddRef();
}

STDMETHODIMP_(ULONG) FaultSourcePin::Reader::Release() {
    // The count goes down first, because the filter's Release may destroy the filter, and with it
    // this reader and the counter.
    InterlockedDecrement(&m_pSource->m_readerReferences);
    return m_pSource->Release();
}

// Only synchronous reads are served, so nothing is ever queued.
STDMETHODIMP FaultSourcePin::Reader::WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR* user) {
    if (sample) *sample = nullptr;
    if (user) *user = 0;
    return VFW_E_TIMEOUT;
}

STDMETHODIMP FaultSourcePin::Reader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    return m_pSource->Read(position, length, buffer);
}

STDMETHODIMP FaultSourcePin::Reader::Length(LONGLONG* total, LONGLONG* available) {
    const auto size = static_cast<LONGLONG>(m_pSource->m_file.size());
    if (total) *total = size;
    if (available) *available = size;
    return S_OK;
}

STDMETHODIMP FaultSourcePin::Reader::BeginFlush() {
    std::lock_guard lock(m_pSource->m_mutex);
    // Counted whatever the answer is, so a refused flush still shows as asked for.
    ++m_pSource->m_beginFlushes;
    return m_pSource->m_beginFlushResult;
}

STDMETHODIMP FaultSourcePin::Reader::EndFlush() { return S_OK; }

graphtest::ComPtr<FaultSource> FaultSource::Create(std::vector<std::uint8_t> file) {
    FaultSource* source = new (std::nothrow) FaultSource(std::move(file));
    return graphtest::ComPtr<FaultSource>::Share(source);
}

FaultSource::FaultSource(std::vector<std::uint8_t> file)
    : CBaseFilter(TEXT("FaultSource"), nullptr, &m_filterLock, CLSID_FaultSource),
      m_pin(this, &m_filterLock),
      m_file(std::move(file)) {}

FaultSource::~FaultSource() {
    if (m_pOfferedAllocator) m_pOfferedAllocator->Release();
}

void FaultSource::SetReadRule(ReadRule rule) {
    std::lock_guard lock(m_mutex);
    m_rule = std::move(rule);
    // The next read of sound data is number 1 for the new rule. The records in m_dataReads stay,
    // so DataReadCount runs on across rules.
    m_readsUnderRule = 0;
}

void FaultSource::SetBeginFlushResult(HRESULT result) {
    std::lock_guard lock(m_mutex);
    m_beginFlushResult = result;
}

void FaultSource::OfferAllocator(IMemAllocator* allocator) {
    std::lock_guard lock(m_mutex);
    // The new reference is taken before the old one is dropped, so offering the same allocator
    // again cannot destroy it.
    if (allocator) allocator->AddRef();
    if (m_pOfferedAllocator) m_pOfferedAllocator->Release();
    m_pOfferedAllocator = allocator;
}

std::vector<ReadRecord> FaultSource::DataReads() const {
    std::lock_guard lock(m_mutex);
    return m_dataReads;
}

std::size_t FaultSource::DataReadCount() const {
    std::lock_guard lock(m_mutex);
    return m_dataReads.size();
}

int FaultSource::BeginFlushCount() const {
    std::lock_guard lock(m_mutex);
    return m_beginFlushes;
}

HRESULT FaultSource::Read(LONGLONG position, LONG length, BYTE* buffer) {
    if (position < 0 || length < 0) return E_INVALIDARG;
    if (length > 0 && !buffer) return E_POINTER;

    // A read that starts inside the descriptor is served plainly, neither counted nor recorded,
    // even if it runs on into the sound data.
    const bool soundData = position >= static_cast<LONGLONG>(sound::STREAM_DESCRIPTOR_BYTES);
    ReadOutcome outcome;
    if (soundData) {
        std::lock_guard lock(m_mutex);
        ++m_readsUnderRule;
        // The rule runs with m_mutex held, and a std::mutex is not recursive, so a rule must not
        // call the source's locking methods.
        if (m_rule) outcome = m_rule(m_readsUnderRule, length);
    }

    ReadRecord record{position, length, 0, S_OK};
    if (FAILED(outcome.failure)) {
        record.result = outcome.failure;
    } else {
        // Example: 200 bytes asked at position 900 of a 1000-byte file, with no limit from the
        // rule, give wanted 200, available 100, copied 100 and S_FALSE. At or past the end nothing
        // is copied. The part of the buffer beyond copied is left as it was.
        LONG wanted = outcome.copied < 0 ? length : std::min(outcome.copied, length);
        LONGLONG available = static_cast<LONGLONG>(m_file.size()) - position;
        LONG copied = available <= 0 ? 0 : static_cast<LONG>(std::min<LONGLONG>(wanted, available));
        if (copied > 0) std::memcpy(buffer, m_file.data() + position, static_cast<std::size_t>(copied));
        record.copied = copied;
        record.result = copied == length ? S_OK : S_FALSE;
    }
    if (soundData) {
        // Recorded after the copy, under a second hold of the lock, so DataReadCount counts
        // finished reads, failed ones included.
        std::lock_guard lock(m_mutex);
        m_dataReads.push_back(record);
    }
    return record.result;
}

}  // namespace faults
