/*
 * Ends a chain as a PCM audio input that logs what reaches it and can treat one chosen sample
 * specially: answer it with a given code, hold its Receive, or keep a reference to it. The pin's
 * calls go into one ordered list of records, and Receive hands accepted samples to Take, which
 * applies the script. A flush or a stop calls Interrupt, which frees a blocked Receive and a kept
 * sample. m_mutex guards the script, the counters and the records; m_changed wakes waiting
 * observers and a blocked Receive alike, hence notify_all.
 */
#include "tests/faults/support/ScriptedSink.h"

#include <new>
#include <utility>

#include "tests/graph/harness/Limits.h"

namespace faults {

// 64-bit FNV-1a: each byte is xored in before the multiplication, so the order of the bytes
// counts, and the product wraps modulo 2^64. A length of 0 returns the starting value.
std::uint64_t Digest(const std::uint8_t* bytes, std::size_t length) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

namespace {

// {5B2E7D14-6A3F-4C89-B1D0-2E9F8A7C3B65}: never registered.
constexpr GUID CLSID_ScriptedSink = {0x5b2e7d14, 0x6a3f, 0x4c89, {0xb1, 0xd0, 0x2e, 0x9f, 0x8a, 0x7c, 0x3b, 0x65}};

SinkRecord Marker(SinkRecord::Kind kind) {
    SinkRecord record;
    record.kind = kind;
    return record;
}

// The digest is taken here, while the caller still holds the sample, because the buffer may be
// refilled once it is released. It does not depend on keepBytes; with no data or no pointer, it is
// not computed.
SinkRecord SampleRecord(SinkRecord::Kind kind, IMediaSample* sample, bool keepBytes) {
    SinkRecord record = Marker(kind);
    record.sample = graphtest::CaptureSample(sample, keepBytes);
    BYTE* data = nullptr;
    if (record.sample.length > 0 && SUCCEEDED(sample->GetPointer(&data)) && data)
        record.digest = Digest(data, static_cast<std::size_t>(record.sample.length));
    return record;
}

}  // namespace

ScriptedSinkPin::ScriptedSinkPin(ScriptedSink* sink, CCritSec* lock)
    : CBaseInputPin(TEXT("ScriptedSinkPin"), sink, lock, nullptr, L"In"), m_pSink(sink) {}

HRESULT ScriptedSinkPin::CheckMediaType(const CMediaType* pmt) {
    if (pmt->majortype != MEDIATYPE_Audio || pmt->subtype != MEDIASUBTYPE_PCM ||
        pmt->formattype != FORMAT_WaveFormatEx)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

STDMETHODIMP ScriptedSinkPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // The base may still accept a sample while the pin is going inactive; m_stopping turns it
    // away. A refused sample never reaches Take, so it does not use up a script index.
    if (hr == S_OK && m_stopping) hr = VFW_E_WRONG_STATE;
    if (hr != S_OK) {
        if (sample) m_pSink->RecordRefusal(sample, hr);
        return hr;
    }
    return m_pSink->Take(sample);
}

STDMETHODIMP ScriptedSinkPin::EndOfStream() {
    m_pSink->Record(Marker(SinkRecord::Kind::EndOfStream));
    return S_OK;
}

STDMETHODIMP ScriptedSinkPin::BeginFlush() {
    // The base goes first, so that it knows of the flush before a blocked Receive is freed. The
    // marker is recorded before Interrupt, so a sample freed by this flush is listed after it.
    HRESULT hr = CBaseInputPin::BeginFlush();
    m_pSink->Record(Marker(SinkRecord::Kind::BeginFlush));
    m_pSink->Interrupt();
    return hr;
}

STDMETHODIMP ScriptedSinkPin::EndFlush() {
    // Recorded before the base ends the flush, so samples accepted afterwards come later in the
    // list.
    m_pSink->Record(Marker(SinkRecord::Kind::EndFlush));
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP ScriptedSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBaseInputPin::NewSegment(start, stop, rate);
    SinkRecord record = Marker(SinkRecord::Kind::NewSegment);
    record.segmentStart = start;
    record.segmentStop = stop;
    m_pSink->Record(std::move(record));
    return S_OK;
}

HRESULT ScriptedSinkPin::Active() {
    m_stopping = false;
    m_pSink->Record(Marker(SinkRecord::Kind::Started));
    return CBaseInputPin::Active();
}

HRESULT ScriptedSinkPin::Inactive() {
    // Set before Interrupt: a worker freed from Receive that delivers again at once is refused
    // instead of taken. Interrupt in turn precedes the base call, so a kept sample is already
    // released by then.
    m_stopping = true;
    m_pSink->Record(Marker(SinkRecord::Kind::Stopped));
    m_pSink->Interrupt();
    return CBaseInputPin::Inactive();
}

graphtest::ComPtr<ScriptedSink> ScriptedSink::Create() {
    ScriptedSink* sink = new (std::nothrow) ScriptedSink();
    return graphtest::ComPtr<ScriptedSink>::Share(sink);
}

ScriptedSink::ScriptedSink()
    : CBaseFilter(TEXT("ScriptedSink"), nullptr, &m_filterLock, CLSID_ScriptedSink), m_pin(this, &m_filterLock) {}

ScriptedSink::~ScriptedSink() {
    if (m_pKept) m_pKept->Release();
}

void ScriptedSink::Script(std::size_t index, Action action, HRESULT answer) {
    std::lock_guard lock(m_mutex);
    // The index counts from the samples taken so far: after 4 samples, index 1 picks number 5
    // counted from 0, the second to come. A script not yet taken is replaced, and one still
    // waiting outlasts flushes and stops.
    m_scriptedIndex = m_received + index;
    m_action = action;
    m_answer = answer;
    m_scriptTaken = false;
}

void ScriptedSink::LetGo() {
    IMediaSample* kept = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // The exchange under the lock gives the reference to one caller only, LetGo or Interrupt,
        // so it is released once. The release itself runs outside the lock, as it may enter the
        // allocator.
        kept = std::exchange(m_pKept, nullptr);
    }
    if (kept) kept->Release();
}

void ScriptedSink::KeepBytes(bool keep) {
    std::lock_guard lock(m_mutex);
    m_keepBytes = keep;
}

HRESULT ScriptedSink::Take(IMediaSample* sample) {
    bool keepBytes;
    {
        std::lock_guard lock(m_mutex);
        keepBytes = m_keepBytes;
    }
    // Reading the sample's bytes is done without the lock, so observers and Interrupt are not held
    // up by it.
    SinkRecord record = SampleRecord(SinkRecord::Kind::Sample, sample, keepBytes);

    std::unique_lock lock(m_mutex);
    const std::size_t index = m_received++;
    if (m_scriptedIndex != index) {
        m_records.push_back(std::move(record));
        m_changed.notify_all();
        return S_OK;
    }
    // A script serves one sample; the next ones are taken normally until Script is called again.
    m_scriptedIndex.reset();
    switch (m_action) {
        case Action::Answer:
            record.answer = m_answer;
            break;
        case Action::BlockUntilFreed: {
            m_scriptTaken = true;
            m_changed.notify_all();
            // Comparing with the count at entry ignores earlier interruptions and misses none that
            // comes during the wait, which gives up the lock so that Interrupt can take it.
            const std::uint64_t interruptions = m_interruptions;
            if (!m_changed.wait_for(lock, graphtest::PLAYBACK_LIMIT,
                                    [&] { return m_interruptions != interruptions; }))
                m_blockExpired = true;
            // The answer is the same whether the block was freed or timed out; only BlockExpired
            // tells them apart. The record is added below, so a blocked sample is not counted by
            // WaitForSamples until it is freed.
            record.answer = S_FALSE;
            break;
        }
        case Action::KeepUntilLetGo:
            sample->AddRef();
            if (m_pKept) m_pKept->Release();
            m_pKept = sample;
            // The lock is held until the record is in the list, so whoever sees the script taken
            // also finds the kept sample recorded.
            m_scriptTaken = true;
            break;
    }
    const HRESULT answer = record.answer;
    m_records.push_back(std::move(record));
    m_changed.notify_all();
    return answer;
}

void ScriptedSink::RecordRefusal(IMediaSample* sample, HRESULT answer) {
    SinkRecord record = SampleRecord(SinkRecord::Kind::Refused, sample, false);
    record.answer = answer;
    Record(std::move(record));
}

void ScriptedSink::Record(SinkRecord record) {
    std::lock_guard lock(m_mutex);
    m_records.push_back(std::move(record));
    m_changed.notify_all();
}

void ScriptedSink::Interrupt() {
    IMediaSample* kept = nullptr;
    {
        std::lock_guard lock(m_mutex);
        ++m_interruptions;
        kept = std::exchange(m_pKept, nullptr);
        m_changed.notify_all();
    }
    if (kept) kept->Release();
}

std::vector<SinkRecord> ScriptedSink::Records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::vector<graphtest::CapturedSample> ScriptedSink::Samples() const {
    std::lock_guard lock(m_mutex);
    std::vector<graphtest::CapturedSample> samples;
    // Samples answered with anything but S_OK are left out, as are those the pin refused.
    for (const SinkRecord& record : m_records)
        if (record.kind == SinkRecord::Kind::Sample && record.answer == S_OK) samples.push_back(record.sample);
    return samples;
}

std::size_t ScriptedSink::CountOf(SinkRecord::Kind kind) const {
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const SinkRecord& record : m_records) count += record.kind == kind;
    return count;
}

void ScriptedSink::ClearRecords() {
    std::lock_guard lock(m_mutex);
    // m_received is not reset, so a script already set still meets the same sample.
    m_records.clear();
}

bool ScriptedSink::WaitFor(const std::function<bool(const std::vector<SinkRecord>&)>& done,
                           std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // The condition runs with m_mutex held and must not call the sink's locking methods. It is
    // checked on entry, after wake-ups and once more when the limit has passed.
    return m_changed.wait_for(lock, limit, [&] { return done(m_records); });
}

bool ScriptedSink::WaitForSamples(std::size_t count, std::chrono::milliseconds limit) const {
    return WaitFor(
        [count](const std::vector<SinkRecord>& records) {
            std::size_t samples = 0;
            // Counts samples whatever their answer: one answered with E_FAIL counts here though
            // Samples() omits it.
            for (const SinkRecord& record : records) samples += record.kind == SinkRecord::Kind::Sample;
            return samples >= count;
        },
        limit);
}

bool ScriptedSink::WaitForEndOfStream(std::chrono::milliseconds limit) const {
    return WaitFor(
        [](const std::vector<SinkRecord>& records) {
            // An end recorded earlier satisfies this at once; call ClearRecords before waiting for
            // the next one.
            for (const SinkRecord& record : records)
                if (record.kind == SinkRecord::Kind::EndOfStream) return true;
            return false;
        },
        limit);
}

bool ScriptedSink::WaitUntilScriptTaken(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // Blocking and keeping raise this flag, a plain Answer does not; for that, wait for the sample
    // itself.
    return m_changed.wait_for(lock, limit, [&] { return m_scriptTaken; });
}

bool ScriptedSink::BlockExpired() const {
    std::lock_guard lock(m_mutex);
    return m_blockExpired;
}

bool ScriptedSink::Keeping() const {
    std::lock_guard lock(m_mutex);
    return m_pKept != nullptr;
}

}  // namespace faults
