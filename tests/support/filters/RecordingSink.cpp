/*
 * Turns the stream calls that reach the input pin into records appended under m_mutex, and wakes
 * test threads waiting on m_changed. A sample passes from Receive through the base class's checks
 * to Take, which applies the script and may wait in Block; one that fails the checks goes to
 * RecordRefusal. A flush or stop runs Interrupt and the test calls LetGo: each raises its own
 * counter, which tells a blocked Receive that it is free and what to answer. Seeking calls and the
 * questions of AskUpstream go the other way, to the connected pin.
 */
#include "tests/support/filters/RecordingSink.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <thread>
#include <utility>

namespace testsupport {

// Each byte is mixed in before the multiplication, which wraps modulo 2^64 as the algorithm
// intends. The order of bytes therefore matters: the single byte 0x61 gives 0xaf63dc4c8601ec8c,
// and no bytes give the starting value.
std::uint64_t Digest(const std::uint8_t* bytes, std::size_t length) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

namespace {

// {6A1B9E52-3C1D-4F7E-9B0A-5E2D8C4F1A37}: never registered.
constexpr GUID CLSID_RecordingSink = {0x6a1b9e52, 0x3c1d, 0x4f7e, {0x9b, 0x0a, 0x5e, 0x2d, 0x8c, 0x4f, 0x1a, 0x37}};

using Kind = SinkRecord::Kind;

SinkRecord Marker(Kind kind) {
    SinkRecord record;
    record.kind = kind;
    return record;
}

// The digest is taken whether or not the bytes are kept. It stays 0, not the digest of no bytes,
// when the sample is empty or gives no pointer.
SinkRecord SampleRecord(Kind kind, IMediaSample* sample, bool keepBytes) {
    SinkRecord record = Marker(kind);
    record.sample = CaptureSample(sample, keepBytes);
    BYTE* data = nullptr;
    if (record.sample.length > 0 && SUCCEEDED(sample->GetPointer(&data)) && data)
        record.digest = Digest(data, static_cast<std::size_t>(record.sample.length));
    return record;
}

// One record in one line.
std::string Line(const SinkRecord& record) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(record.answer));
    // S_OK is left out to keep the usual line short; S_FALSE adds " answered 0x00000001".
    const std::string answer = record.answer == S_OK ? "" : std::string(" answered ") + code;
    const std::string stamps = std::to_string(record.sample.start) + ".." + std::to_string(record.sample.stop) +
                               " length " + std::to_string(record.sample.length) +
                               (record.sample.discontinuity ? " disc" : "");
    switch (record.kind) {
        case Kind::Sample: return "sample " + stamps + answer;
        case Kind::Refused: return "refused sample " + stamps + answer;
        case Kind::BeginFlush: return "begin flush";
        case Kind::EndFlush: return "end flush";
        case Kind::NewSegment:
            return "new segment " + std::to_string(record.segmentStart) + ".." + std::to_string(record.segmentStop) +
                   " rate " + std::to_string(record.rate);
        case Kind::EndOfStream: return "end of stream";
        case Kind::Started: return "started";
        case Kind::Stopped: return "stopped";
    }
    return "?";
}

}  // namespace

// ---- the pin

RecordingSinkPin::RecordingSinkPin(RecordingSink* sink) : PcmSinkPin(TEXT("RecordingSinkPin"), sink) {}

STDMETHODIMP RecordingSinkPin::Receive(IMediaSample* sample) {
    std::function<void()> hook;
    {
        // The hook is copied under the lock and called outside it, so it may itself call methods
        // of the sink that take m_mutex, which is not recursive.
        std::lock_guard lock(m_pSink->m_mutex);
        hook = m_pSink->m_onReceive;
    }
    if (hook) hook();
    m_pSink->AskUpstream();
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Inactive raises m_stopping before the base class deactivates, so in between the base check
    // can still answer S_OK. This turns such a sample away.
    if (hr == S_OK && m_stopping) hr = VFW_E_WRONG_STATE;
    // Anything but S_OK is a refusal, S_FALSE included. Refused samples never reach Take, so they
    // do not use up the script's index.
    if (hr != S_OK) {
        if (sample) m_pSink->RecordRefusal(sample, hr);
        return hr;
    }
    return m_pSink->Take(sample);
}

STDMETHODIMP RecordingSinkPin::EndOfStream() {
    // A renderer records where the stream stopped, through its position pass-through.
    m_pSink->AskUpstream();
    // Recorded before completion is reported, so a test woken by the report already finds the
    // record.
    m_pSink->Record(Marker(Kind::EndOfStream));
    if (m_pSink->IsRenderer()) ReportCompletion();
    return S_OK;
}

STDMETHODIMP RecordingSinkPin::BeginFlush() {
    // The base class goes first so that the pin is flushing before Interrupt frees a blocked
    // Receive; otherwise the freed thread could deliver its next sample as if no flush had begun.
    HRESULT hr = CBaseInputPin::BeginFlush();
    ForgetCompletion();
    m_pSink->Record(Marker(Kind::BeginFlush));
    m_pSink->Interrupt();
    return hr;
}

STDMETHODIMP RecordingSinkPin::EndFlush() {
    // The marker goes in before the base class ends the flush, so samples accepted afterwards
    // stand behind it in the records.
    m_pSink->Record(Marker(Kind::EndFlush));
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP RecordingSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    m_pSink->AskUpstream();
    CBaseInputPin::NewSegment(start, stop, rate);
    m_pSink->RecordNewSegment(start, stop, rate);
    return S_OK;
}

HRESULT RecordingSinkPin::Active() {
    // Must be cleared before samples arrive, or Receive would refuse them after a restart.
    m_stopping = false;
    m_pSink->Record(Marker(Kind::Started));
    return CBaseInputPin::Active();
}

HRESULT RecordingSinkPin::Inactive() {
    // Set first, so that the thread Interrupt frees below has its next sample refused. Interrupt
    // in turn comes before the base class's Inactive, so a blocked Receive is freed and a kept
    // sample returned before deactivation goes on.
    m_stopping = true;
    ForgetCompletion();
    m_pSink->Record(Marker(Kind::Stopped));
    m_pSink->Interrupt();
    return CBaseInputPin::Inactive();
}

// ---- the filter

ComPtr<RecordingSink> RecordingSink::Create(Role role) {
    return ComPtr<RecordingSink>::Share(new (std::nothrow) RecordingSink(role));
}

// The base class receives the address of m_pin before that member is constructed, so its
// constructor may store the pointer but not use the pin.
RecordingSink::RecordingSink(Role role)
    : PcmSinkFilter(TEXT("RecordingSink"), CLSID_RecordingSink, role, &m_pin),
      m_askUpstream(role == Role::Renderer),
      m_pin(this) {}

RecordingSink::~RecordingSink() {
    if (m_pKept) m_pKept->Release();
}

STDMETHODIMP RecordingSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsRenderer() && riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return PcmSinkFilter::NonDelegatingQueryInterface(riid, ppv);
}

void RecordingSink::Script(std::size_t index, Action action, HRESULT answer) {
    std::lock_guard lock(m_mutex);
    // The index is relative to the samples accepted so far: with 5 received, index 2 picks number
    // 7, the third from now. A new script replaces one not yet reached.
    m_scriptedIndex = m_received + index;
    m_action = action;
    m_answer = answer;
    m_scriptTaken = false;
}

void RecordingSink::LetGo() {
    IMediaSample* kept = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // A counter, not a flag: Block compares it with the value it saw on entry, so a LetGo made
        // before the block began does not free it.
        ++m_letGos;
        kept = std::exchange(m_pKept, nullptr);
        m_changed.notify_all();
    }
    // The last Release hands the sample back to its allocator, which is other code, so it runs
    // after m_mutex is dropped.
    if (kept) kept->Release();
}

void RecordingSink::KeepBytes(bool keep) {
    std::lock_guard lock(m_mutex);
    m_keepBytes = keep;
}

void RecordingSink::SetNewSegmentDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_newSegmentDelay = delay;
}

void RecordingSink::AskUpstreamFromStream(bool ask) { m_askUpstream = ask; }
void RecordingSink::OnReceive(std::function<void()> hook) {
    std::lock_guard lock(m_mutex);
    // A Receive that has already copied the former hook still calls it after this returns.
    m_onReceive = std::move(hook);
}
std::uint64_t RecordingSink::UpstreamAsks() const { return m_upstreamAsks; }
std::uint64_t RecordingSink::UpstreamAskFailures() const { return m_upstreamAskFailures; }

// Every read a renderer or a downstream filter may make of its upstream pin while that
// pin's filter is streaming into it; none of them may wait for a thread that waits for
// this one.
void RecordingSink::AskUpstream() {
    if (!m_askUpstream) return;
    ComPtr<IPin> peer;
    {
        CAutoLock lock(&m_filterLock);
        // GetConnected returns an uncounted pointer. Taking a reference under the filter lock
        // keeps the peer alive if it is disconnected during the questions, which are asked with
        // the lock released.
        peer = ComPtr<IPin>::Share(m_pin.GetConnected());
    }
    if (!peer) return;
    ++m_upstreamAsks;
    bool failed = false;
    if (ComPtr<IMediaSeeking> seeking = peer.As<IMediaSeeking>(IID_IMediaSeeking)) {
        LONGLONG stop = 0, start = 0, duration = 0, earliest = 0, latest = 0;
        double rate = 0;
        DWORD capabilities = 0;
        // The |= form still makes every later call after one has failed, and however many fail,
        // the whole round counts as one failure at the end.
        failed |= FAILED(seeking->GetStopPosition(&stop));
        failed |= FAILED(seeking->GetPositions(&start, &stop));
        failed |= FAILED(seeking->GetDuration(&duration));
        failed |= FAILED(seeking->GetAvailable(&earliest, &latest));
        failed |= FAILED(seeking->GetRate(&rate));
        failed |= FAILED(seeking->GetCapabilities(&capabilities));
        seeking->GetCurrentPosition(&start);  // not every source has one
    } else {
        failed = true;
    }
    AM_MEDIA_TYPE type{};
    if (SUCCEEDED(peer->ConnectionMediaType(&type))) {
        // QueryAccept says no with S_FALSE, which FAILED would let through, hence the comparison
        // with S_OK.
        failed |= peer->QueryAccept(&type) != S_OK;
        FreeMediaType(type);
    } else {
        failed = true;
    }
    ComPtr<IEnumMediaTypes> types;
    if (SUCCEEDED(peer->EnumMediaTypes(types.Out())) && types) {
        AM_MEDIA_TYPE* offered = nullptr;
        if (types->Next(1, &offered, nullptr) == S_OK && offered) DeleteMediaType(offered);
    }
    // A renderer reports how late it runs; nobody upstream need take it.
    if (ComPtr<IQualityControl> quality = peer.As<IQualityControl>(IID_IQualityControl)) {
        const Quality late{Famine, 1000, 0, 0};
        quality->Notify(Filter(), late);
    }
    ComPtr<IPin> connected;
    failed |= FAILED(peer->ConnectedTo(connected.Out()));
    PIN_INFO info{};
    // QueryPinInfo counts the filter it returns; without this Release each ask would leak a
    // reference to the upstream filter.
    if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) info.pFilter->Release();
    if (failed) ++m_upstreamAskFailures;
}

HRESULT RecordingSink::Take(IMediaSample* sample) {
    bool keepBytes;
    {
        std::lock_guard lock(m_mutex);
        keepBytes = m_keepBytes;
    }
    // Copying and hashing the sample happen before the lock is taken, so a large sample does not
    // hold up threads that read or add records.
    SinkRecord record = SampleRecord(Kind::Sample, sample, keepBytes);

    std::unique_lock lock(m_mutex);
    const std::size_t index = m_received++;
    // An empty m_scriptedIndex equals no index, so without a script every sample is recorded and
    // answered S_OK.
    if (m_scriptedIndex != index) {
        Append(std::move(record));
        return S_OK;
    }
    // The script serves one sample: it is disarmed before the action runs, so the next sample is
    // treated plainly even if this one blocks.
    m_scriptedIndex.reset();
    switch (m_action) {
        case Action::Answer: record.answer = m_answer; break;
        case Action::BlockUntilFreed: return Block(std::move(record), lock);
        case Action::KeepUntilLetGo:
            // The caller may release its own reference once Receive returns, so keeping the sample
            // needs one of ours.
            sample->AddRef();
            if (m_pKept) m_pKept->Release();
            m_pKept = sample;
            m_scriptTaken = true;
            break;
    }
    // Read out first, because the record is moved from on the next line.
    const HRESULT answer = record.answer;
    Append(std::move(record));
    return answer;
}

// The sample is recorded as it arrives, pending, and its answer filled in once freed
// (unless the records were cleared meanwhile).
HRESULT RecordingSink::Block(SinkRecord record, std::unique_lock<std::mutex>& lock) {
    record.answer = E_PENDING;
    // The record's place in the count of all records ever made. An index alone would go wrong
    // after ClearRecords: with m_firstSequence 10 and 3 records this is 13, found at index 3;
    // clearing the 4 records then moves m_firstSequence to 14, and 13 is recognised as gone.
    const std::uint64_t sequence = m_firstSequence + m_records.size();
    Append(std::move(record));
    m_scriptTaken = true;
    const std::uint64_t interruptions = m_interruptions;
    const std::uint64_t letGos = m_letGos;
    // The wait gives up m_mutex, so flushes, stops and other records can get in while this thread
    // blocks.
    const bool freed =
        m_changed.wait_for(lock, BLOCK_LIMIT, [&] { return m_interruptions != interruptions || m_letGos != letGos; });
    if (!freed) m_blockExpired = true;
    // If a LetGo and a flush both come before this thread wakes, LetGo wins and the answer is
    // S_OK. An expired wait answers S_FALSE, like a flush.
    const HRESULT answer = freed && m_letGos != letGos ? S_OK : S_FALSE;
    if (sequence >= m_firstSequence && sequence - m_firstSequence < m_records.size())
        m_records[static_cast<std::size_t>(sequence - m_firstSequence)].answer = answer;
    // The answer changed without a new record, so waiters whose condition looks at answers must be
    // woken here.
    m_changed.notify_all();
    return answer;
}

void RecordingSink::RecordRefusal(IMediaSample* sample, HRESULT answer) {
    // The bytes of a refused sample are not kept, whatever KeepBytes says; its digest is.
    SinkRecord record = SampleRecord(Kind::Refused, sample, false);
    record.answer = answer;
    Record(std::move(record));
}

void RecordingSink::RecordNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(m_mutex);
        delay = m_newSegmentDelay;
    }
    // Sleeps without m_mutex, so what other threads deliver meanwhile is recorded ahead of the new
    // segment.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    SinkRecord record = Marker(Kind::NewSegment);
    record.segmentStart = start;
    record.segmentStop = stop;
    record.rate = rate;
    Record(std::move(record));
}

// For callers that do not hold m_mutex. Code already under it, such as Take and Block, must use
// Append, since locking twice would deadlock.
void RecordingSink::Record(SinkRecord record) {
    std::lock_guard lock(m_mutex);
    Append(std::move(record));
}

void RecordingSink::Append(SinkRecord record) {
    m_records.push_back(std::move(record));
    m_changed.notify_all();
}

void RecordingSink::Interrupt() {
    IMediaSample* kept = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // Counted apart from m_letGos so that Block can tell a flush or stop, answered S_FALSE,
        // from a LetGo, answered S_OK.
        ++m_interruptions;
        kept = std::exchange(m_pKept, nullptr);
        m_changed.notify_all();
    }
    if (kept) kept->Release();
}

// ---- what the test reads

std::vector<SinkRecord> RecordingSink::Records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::vector<CapturedSample> RecordingSink::Samples() const {
    std::lock_guard lock(m_mutex);
    std::vector<CapturedSample> samples;
    // Leaves out a sample that is still blocked, whose answer is E_PENDING, and those scripted to
    // answer anything but S_OK.
    for (const SinkRecord& record : m_records)
        if (record.kind == Kind::Sample && record.answer == S_OK) samples.push_back(record.sample);
    return samples;
}

std::size_t RecordingSink::CountOf(Kind kind) const {
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const SinkRecord& record : m_records) count += record.kind == kind;
    return count;
}

std::string RecordingSink::Describe() const {
    std::lock_guard lock(m_mutex);
    std::string text = "sink records:";
    for (const SinkRecord& record : m_records) text += "\n  " + Line(record);
    return text;
}

void RecordingSink::ClearRecords() {
    std::lock_guard lock(m_mutex);
    // Keeps sequence numbers running on across the clearing, which Block relies on. m_received is
    // untouched, so a pending script still meets the same sample.
    m_firstSequence += m_records.size();
    m_records.clear();
}

// The condition may read counts that other objects keep (the source's reads, the
// allocator's calls), which never notify this sink: it is looked at again every few
// milliseconds as well as on every record.
bool RecordingSink::WaitFor(const std::function<bool(const std::vector<SinkRecord>&)>& done,
                            std::chrono::milliseconds limit) const {
    // Fixed once on the steady clock, so frequent wake-ups cannot stretch the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Runs under m_mutex, so the condition must read the records it is given and not call the
        // sink's locking methods. It is checked before the time, so even a limit of zero looks
        // once.
        if (done(m_records)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Waits for the shorter of the time left and the poll interval: with 2 ms left it waits 2
        // ms, not 5.
        m_changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, POLL_INTERVAL));
    }
}

bool RecordingSink::WaitForSamples(std::size_t count, std::chrono::milliseconds limit) const {
    return WaitFor(
        [count](const std::vector<SinkRecord>& records) {
            std::size_t samples = 0;
            // Counts samples whatever their answer, so one still blocked in Receive already
            // satisfies a count of 1.
            for (const SinkRecord& record : records) samples += record.kind == Kind::Sample;
            return samples >= count;
        },
        limit);
}

bool RecordingSink::WaitForEndOfStream(std::chrono::milliseconds limit) const {
    return WaitFor(
        [](const std::vector<SinkRecord>& records) {
            for (const SinkRecord& record : records)
                if (record.kind == Kind::EndOfStream) return true;
            return false;
        },
        limit);
}

bool RecordingSink::WaitUntilScriptTaken(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // Returns at once if the script was already taken. An Answer script does not set the flag, so
    // waiting for one runs to the limit.
    return m_changed.wait_for(lock, limit, [&] { return m_scriptTaken; });
}

bool RecordingSink::BlockExpired() const {
    std::lock_guard lock(m_mutex);
    // Once set it stays set; neither a new script nor ClearRecords resets it.
    return m_blockExpired;
}

bool RecordingSink::Keeping() const {
    std::lock_guard lock(m_mutex);
    return m_pKept != nullptr;
}

// ---- seeking, passed upstream

ComPtr<IMediaSeeking> RecordingSink::Upstream() {
    // The lock covers finding the peer and counting the interface, and is released before the
    // caller uses it. The result is empty when the pin is unconnected or its peer has no
    // IMediaSeeking.
    CAutoLock lock(&m_filterLock);
    IPin* peer = m_pin.GetConnected();
    if (!peer) return {};
    return ComPtr<IPin>::Share(peer).As<IMediaSeeking>(IID_IMediaSeeking);
}

// Looks the interface up afresh for each call, so a reconnected pin is followed. Both paths
// return, which is why the methods below need nothing after it.
#define PASS_UPSTREAM(call)                          \
    do {                                             \
        ComPtr<IMediaSeeking> upstream = Upstream(); \
        if (!upstream) return E_NOTIMPL;             \
        return upstream->call;                       \
    } while (0)

STDMETHODIMP RecordingSink::GetCapabilities(DWORD* capabilities) { PASS_UPSTREAM(GetCapabilities(capabilities)); }
STDMETHODIMP RecordingSink::CheckCapabilities(DWORD* capabilities) { PASS_UPSTREAM(CheckCapabilities(capabilities)); }
STDMETHODIMP RecordingSink::IsFormatSupported(const GUID* format) { PASS_UPSTREAM(IsFormatSupported(format)); }
STDMETHODIMP RecordingSink::QueryPreferredFormat(GUID* format) { PASS_UPSTREAM(QueryPreferredFormat(format)); }
STDMETHODIMP RecordingSink::GetTimeFormat(GUID* format) { PASS_UPSTREAM(GetTimeFormat(format)); }
STDMETHODIMP RecordingSink::IsUsingTimeFormat(const GUID* format) { PASS_UPSTREAM(IsUsingTimeFormat(format)); }
STDMETHODIMP RecordingSink::SetTimeFormat(const GUID* format) { PASS_UPSTREAM(SetTimeFormat(format)); }
STDMETHODIMP RecordingSink::GetDuration(LONGLONG* duration) { PASS_UPSTREAM(GetDuration(duration)); }
STDMETHODIMP RecordingSink::GetStopPosition(LONGLONG* stop) { PASS_UPSTREAM(GetStopPosition(stop)); }
// The upstream pin's answer, not a position worked out from the samples recorded here.
STDMETHODIMP RecordingSink::GetCurrentPosition(LONGLONG* current) { PASS_UPSTREAM(GetCurrentPosition(current)); }
STDMETHODIMP RecordingSink::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                              const GUID* sourceFormat) {
    PASS_UPSTREAM(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
// A seek may come back down as a flush on this same thread. No lock of the sink is held while the
// call is forwarded, so BeginFlush can take m_mutex.
STDMETHODIMP RecordingSink::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    PASS_UPSTREAM(SetPositions(current, currentFlags, stop, stopFlags));
}
STDMETHODIMP RecordingSink::GetPositions(LONGLONG* current, LONGLONG* stop) {
    PASS_UPSTREAM(GetPositions(current, stop));
}
STDMETHODIMP RecordingSink::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    PASS_UPSTREAM(GetAvailable(earliest, latest));
}
STDMETHODIMP RecordingSink::SetRate(double rate) { PASS_UPSTREAM(SetRate(rate)); }
STDMETHODIMP RecordingSink::GetRate(double* rate) { PASS_UPSTREAM(GetRate(rate)); }
STDMETHODIMP RecordingSink::GetPreroll(LONGLONG* preroll) { PASS_UPSTREAM(GetPreroll(preroll)); }

#undef PASS_UPSTREAM

}  // namespace testsupport
