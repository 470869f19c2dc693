/*
 * Serves a byte vector as a pull-mode stream and lets a test steer how it answers. A downstream
 * read enters through the pin's IAsyncReader and ends in MemorySource::Read, which counts it, may
 * hold it, applies the read rule, copies the bytes and records the outcome. The test's settings
 * and the read records are shared between threads under m_mutex; m_changed signals both that a
 * read is being held and that holding has ended.
 */
#include "tests/support/filters/MemorySource.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "filter/FilterGuids.h"
#include "sound/StreamDescriptor.h"

namespace testsupport {

namespace {
// {3F6C2A71-8D4B-4E15-A2C9-7B0E5D1F6A83}: never registered.
constexpr GUID CLSID_MemorySource = {0x3f6c2a71, 0x8d4b, 0x4e15, {0xa2, 0xc9, 0x7b, 0x0e, 0x5d, 0x1f, 0x6a, 0x83}};
}  // namespace

// Data reads are numbered from 1 after SetReadRule, so failing = 2 lets the first through and
// fails the second; later ones get the default outcome again.
ReadRule FailRead(int failing, HRESULT failure) {
    return [failing, failure](int read, LONG) {
        ReadOutcome outcome;
        if (read == failing) outcome.failure = failure;
        return outcome;
    };
}

// keep receives the requested length. Read caps its answer at that length and takes a negative
// answer as the full request.
ReadRule ShortReads(std::function<LONG(LONG length)> keep) {
    return [keep = std::move(keep)](int, LONG length) {
        ReadOutcome outcome;
        outcome.copied = keep(length);
        return outcome;
    };
}

// ---- the pin and its reader

MemorySourcePin::MemorySourcePin(MemorySource* source, CCritSec* lock)
    : CBasePin(TEXT("MemorySourcePin"), source, lock, nullptr, L"Output", PINDIR_OUTPUT),
      m_pSource(source),
      m_reader(source) {}

STDMETHODIMP MemorySourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IAsyncReader) {
        bool offered;
        {
            std::lock_guard lock(m_pSource->m_mutex);
            offered = m_pSource->m_offerAsyncReader;
        }
        if (!offered) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IAsyncReader*>(&m_reader);
        // Counted through the reader, so this reference also shows in m_readerReferences.
        m_reader.AddRef();
        return S_OK;
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP MemorySourcePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
    IMemAllocator* offered = nullptr;
    {
        std::lock_guard lock(m_pSource->m_mutex);
        offered = m_pSource->m_pOfferedAllocator;
        // A reference of our own keeps the allocator alive after the lock is dropped, even if
        // OfferAllocator replaces it meanwhile.
        if (offered) offered->AddRef();
    }
    if (offered && receivePin) {
        ComPtr<IMemInputPin> input = ComPtr<IPin>::Share(receivePin).As<IMemInputPin>(IID_IMemInputPin);
        // Sent before the base Connect, so the input pin hears of this allocator before the
        // connection is negotiated.
        if (input) input->NotifyAllocator(offered, FALSE);
        offered->Release();
    }
    return CBasePin::Connect(receivePin, pmt);
}

// Checks the major type only, so whichever subtypes a test offers pass here and the receiving pin
// has to judge them.
HRESULT MemorySourcePin::CheckMediaType(const CMediaType* pmt) {
    return pmt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MemorySourcePin::GetMediaType(int position, CMediaType* pmt) {
    std::lock_guard lock(m_pSource->m_mutex);
    // An empty subtype list ends the enumeration at position 0.
    if (position < 0 || static_cast<std::size_t>(position) >= m_pSource->m_subtypes.size()) return VFW_S_NO_MORE_ITEMS;
    pmt->SetType(&MEDIATYPE_Stream);
    pmt->SetSubtype(&m_pSource->m_subtypes[static_cast<std::size_t>(position)]);
    return S_OK;
}

STDMETHODIMP MemorySourcePin::Reader::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAsyncReader) {
        *ppv = static_cast<IAsyncReader*>(this);
        AddRef();
        return S_OK;
    }
    return m_pSource->m_pin.QueryInterface(riid, ppv);
}

// The reader is part of the filter object, so its references keep the whole filter alive; the
// separate counter tells them apart from other references.
STDMETHODIMP_(ULONG) MemorySourcePin::Reader::AddRef() {
    InterlockedIncrement(&m_pSource->m_readerReferences);
    return m_pSource->AddRef();
}

STDMETHODIMP_(ULONG) MemorySourcePin::Reader::Release() {
    // Decremented first, because the release below may destroy the filter that holds the counter.
    InterlockedDecrement(&m_pSource->m_readerReferences);
    return m_pSource->Release();
}

// Only synchronous reads are served, so nothing is ever queued.
STDMETHODIMP MemorySourcePin::Reader::WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR* user) {
    if (sample) *sample = nullptr;
    if (user) *user = 0;
    return VFW_E_TIMEOUT;
}

STDMETHODIMP MemorySourcePin::Reader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    return m_pSource->Read(position, length, buffer);
}

STDMETHODIMP MemorySourcePin::Reader::Length(LONGLONG* total, LONGLONG* available) {
    const auto size = static_cast<LONGLONG>(m_pSource->m_file.size());
    if (total) *total = size;
    if (available) *available = size;
    return S_OK;
}

STDMETHODIMP MemorySourcePin::Reader::BeginFlush() {
    std::lock_guard lock(m_pSource->m_mutex);
    ++m_pSource->m_beginFlushes;
    return m_pSource->m_beginFlushResult;
}

STDMETHODIMP MemorySourcePin::Reader::EndFlush() { return S_OK; }

// ---- the filter

ComPtr<MemorySource> MemorySource::Create(std::vector<std::uint8_t> file) {
    // The base filter starts with no references, so Share adds the first. A failed allocation
    // gives a null pointer.
    return ComPtr<MemorySource>::Share(new (std::nothrow) MemorySource(std::move(file)));
}

MemorySource::MemorySource(std::vector<std::uint8_t> file)
    : CBaseFilter(TEXT("MemorySource"), nullptr, &m_filterLock, CLSID_MemorySource),
      m_pin(this, &m_filterLock),
      m_file(std::move(file)),
      m_subtypes{MEDIASUBTYPE_NaloSoundStream} {}

MemorySource::~MemorySource() {
    if (m_pOfferedAllocator) m_pOfferedAllocator->Release();
}

void MemorySource::OfferSubtypes(std::vector<GUID> subtypes) {
    std::lock_guard lock(m_mutex);
    m_subtypes = std::move(subtypes);
}

void MemorySource::OfferAsyncReader(bool offer) {
    std::lock_guard lock(m_mutex);
    m_offerAsyncReader = offer;
}

void MemorySource::SetReadRule(ReadRule rule) {
    std::lock_guard lock(m_mutex);
    m_rule = std::move(rule);
    // Restarts the numbering, so a new rule sees its first data read as 1.
    m_readsUnderRule = 0;
}

void MemorySource::SetBeginFlushResult(HRESULT result) {
    std::lock_guard lock(m_mutex);
    m_beginFlushResult = result;
}

void MemorySource::HoldDataReads(bool hold) {
    std::lock_guard lock(m_mutex);
    m_holdDataReads = hold;
    m_changed.notify_all();
}

void MemorySource::OfferAllocator(IMemAllocator* allocator) {
    std::lock_guard lock(m_mutex);
    // The new reference is taken before the old one is dropped, so offering the same allocator
    // again cannot release it in between.
    if (allocator) allocator->AddRef();
    if (m_pOfferedAllocator) m_pOfferedAllocator->Release();
    m_pOfferedAllocator = allocator;
}

// Returns at once when a read is already held, and false when none is by the limit.
bool MemorySource::WaitUntilReadHeld(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_readsOnHold > 0; });
}

std::vector<ReadRecord> MemorySource::DataReads() const {
    std::lock_guard lock(m_mutex);
    return m_dataReads;
}

std::size_t MemorySource::DataReadCount() const {
    std::lock_guard lock(m_mutex);
    return m_dataReads.size();
}

std::size_t MemorySource::ReadCount() const {
    std::lock_guard lock(m_mutex);
    return m_reads;
}

int MemorySource::BeginFlushCount() const {
    std::lock_guard lock(m_mutex);
    return m_beginFlushes;
}

HRESULT MemorySource::Read(LONGLONG position, LONG length, BYTE* buffer) {
    // Decided by the start position alone: a read that begins inside the descriptor is neither
    // held, ruled on nor recorded, even if it runs on into the sound data.
    const bool soundData = position >= static_cast<LONGLONG>(sound::STREAM_DESCRIPTOR_BYTES);
    ReadOutcome outcome;
    {
        std::unique_lock lock(m_mutex);
        ++m_reads;
        if (soundData && m_holdDataReads) {
            ++m_readsOnHold;
            m_changed.notify_all();
            // Waiting gives up the mutex, which lets HoldDataReads(false) get in and wake this
            // read.
            m_changed.wait(lock, [this] { return !m_holdDataReads; });
            --m_readsOnHold;
        }
    }
    // Checked after counting and holding, so a rejected read still shows in ReadCount but not in
    // DataReads.
    if (position < 0 || length < 0) return E_INVALIDARG;
    if (length > 0 && !buffer) return E_POINTER;
    if (soundData) {
        std::lock_guard lock(m_mutex);
        ++m_readsUnderRule;
        // The rule runs with m_mutex held, so it must not call source methods that lock it.
        if (m_rule) outcome = m_rule(m_readsUnderRule, length);
    }

    ReadRecord record{position, length, 0, S_OK};
    if (FAILED(outcome.failure)) {
        record.result = outcome.failure;
    } else {
        LONG wanted = outcome.copied < 0 ? length : std::min(outcome.copied, length);
        LONGLONG available = static_cast<LONGLONG>(m_file.size()) - position;
        // With a 1000-byte file, a read of 400 at 800 finds 200 available, copies 200 and answers
        // S_FALSE. At 1000 or beyond it copies nothing.
        LONG copied = available <= 0 ? 0 : static_cast<LONG>(std::min<LONGLONG>(wanted, available));
        if (copied > 0) std::memcpy(buffer, m_file.data() + position, static_cast<std::size_t>(copied));
        record.copied = copied;
        record.result = copied == length ? S_OK : S_FALSE;
    }
    if (soundData) {
        std::lock_guard lock(m_mutex);
        // Failed reads are recorded too. Entries are added as reads finish, so overlapping reads
        // appear in order of completion.
        m_dataReads.push_back(record);
    }
    return record.result;
}

}  // namespace testsupport
