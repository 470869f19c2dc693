// A sink of our own for the tests that put the decoder in front of it. Its one input pin
// takes 16-bit PCM and records, in the order they arrive, every sample (stamps, flags,
// length, a digest of the bytes and, while asked to, the bytes), refused sample, flush,
// new segment, end of stream, start and stop. A script makes the Receive of one chosen
// sample answer a code of the test's choice, block until a flush, a stop or LetGo frees
// it, or return while keeping the sample until told to let go. As a renderer it also
// passes the graph's seeking upstream and reports the end of the stream to the graph.
// Like the system's renderers it calls back upstream on the thread that delivers: it
// asks the upstream pin's IMediaSeeking for positions and the stop position, and the
// pin itself for its connection, on every sample, new segment and end of stream.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "winsupport/PcmSinkFilter.h"
#include "winsupport/PcmSinkPin.h"
#include "tests/support/filters/CapturedSample.h"
#include "tests/support/common/ComPtr.h"

namespace testsupport {

struct SinkRecord {
    // Refused: a sample the pin's streaming checks turned away (stopped, stopping or
    // flushing), recorded with its answer and digest. Started and Stopped: the pin's
    // activation and deactivation.
    enum class Kind { Sample, Refused, BeginFlush, EndFlush, NewSegment, EndOfStream, Started, Stopped };
    Kind kind = Kind::Sample;
    CapturedSample sample;            // Sample, Refused: bytes only while the sink keeps them
    std::uint64_t digest = 0;         // Sample, Refused: FNV-1a of the sample's bytes
    HRESULT answer = S_OK;            // Sample, Refused: what Receive answered; E_PENDING while it blocks
    REFERENCE_TIME segmentStart = 0;  // NewSegment
    REFERENCE_TIME segmentStop = 0;
    double rate = 0.0;
};

// FNV-1a, 64 bits.
std::uint64_t Digest(const std::uint8_t* bytes, std::size_t length);

class RecordingSink;

class RecordingSinkPin final : public winsupport::PcmSinkPin<RecordingSink> {
public:
    explicit RecordingSinkPin(RecordingSink* sink);

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Active() override;
    // Refuses samples from here on, before it lets go of what it holds, as a renderer does.
    HRESULT Inactive() override;

private:
    std::atomic<bool> m_stopping{false};
};

// How the sink shows itself to a filter graph (Role): Plain, an input pin and no more, which
// the graph neither seeks through nor hears the end of; or Renderer, flagged a renderer,
// which passes IMediaSeeking upstream and reports EC_COMPLETE once running.
class RecordingSink final : public winsupport::PcmSinkFilter, public IMediaSeeking {
public:
    enum class Action {
        Answer,           // record the sample and answer `answer`
        BlockUntilFreed,  // wait in Receive: freed by LetGo it answers S_OK, by a flush or stop S_FALSE
        KeepUntilLetGo,   // keep a reference until LetGo, a flush or a stop; answer S_OK
    };
    // How long a blocked Receive waits before it gives up and says so (BlockExpired).
    static constexpr std::chrono::milliseconds BLOCK_LIMIT{30000};
    // How often WaitFor looks at its condition when no record arrives.
    static constexpr std::chrono::milliseconds POLL_INTERVAL{5};

    static ComPtr<RecordingSink> Create(Role role = Role::Plain);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(this); }
    // The pin itself, for what only the base class tells (its allocator).
    RecordingSinkPin* Pin() { return &m_pin; }

    // The script: the sample `index` from now (0: the next one to reach Receive).
    void Script(std::size_t index, Action action, HRESULT answer = S_OK);
    // Frees a blocked Receive and lets go of a kept sample.
    void LetGo();
    // Whether the bytes of later samples are kept (the digest always is).
    void KeepBytes(bool keep);
    // A new segment is recorded only after this long, so whatever the upstream filter
    // sends meanwhile on other threads shows up before it.
    void SetNewSegmentDelay(std::chrono::milliseconds delay);
    // Whether the upstream pin is asked back on the delivering thread (a renderer's
    // default; off for the plain role until switched on).
    void AskUpstreamFromStream(bool ask);
    // Called in Receive on the delivering thread, before anything else (null: nothing).
    void OnReceive(std::function<void()> hook);
    // How many times that was done, and how many of those asks the upstream pin failed.
    std::uint64_t UpstreamAsks() const;
    std::uint64_t UpstreamAskFailures() const;

    // Recording.
    std::vector<SinkRecord> Records() const;
    std::vector<CapturedSample> Samples() const;  // those answered S_OK
    std::size_t CountOf(SinkRecord::Kind kind) const;
    // The records in one line each, for failure messages.
    std::string Describe() const;
    void ClearRecords();
    // True once done(records) holds; false at the deadline.
    bool WaitFor(const std::function<bool(const std::vector<SinkRecord>&)>& done,
                 std::chrono::milliseconds limit) const;
    bool WaitForSamples(std::size_t count, std::chrono::milliseconds limit) const;
    bool WaitForEndOfStream(std::chrono::milliseconds limit) const;
    // The scripted Receive has started to block, or has kept its sample.
    bool WaitUntilScriptTaken(std::chrono::milliseconds limit) const;
    // A blocked Receive that nothing freed before BLOCK_LIMIT.
    bool BlockExpired() const;
    bool Keeping() const;

    // IMediaSeeking, passed to the upstream pin (a renderer's only).
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

private:
    friend class RecordingSinkPin;
    explicit RecordingSink(Role role);
    ~RecordingSink() override;

    HRESULT Take(IMediaSample* sample);
    HRESULT Block(SinkRecord record, std::unique_lock<std::mutex>& lock);
    void RecordRefusal(IMediaSample* sample, HRESULT answer);
    void RecordNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    void Record(SinkRecord record);
    void Append(SinkRecord record);  // under m_mutex
    // A flush or stop: frees a blocked Receive and drops a kept sample.
    void Interrupt();
    ComPtr<IMediaSeeking> Upstream();
    // What a renderer asks upstream from inside Receive, NewSegment and EndOfStream.
    void AskUpstream();

    std::atomic<bool> m_askUpstream;
    std::atomic<std::uint64_t> m_upstreamAsks{0};
    std::atomic<std::uint64_t> m_upstreamAskFailures{0};
    RecordingSinkPin m_pin;

    mutable std::mutex m_mutex;  // guards everything below
    mutable std::condition_variable m_changed;
    std::vector<SinkRecord> m_records;
    std::uint64_t m_firstSequence = 0;  // of m_records[0]: records are counted from the first ever
    bool m_keepBytes = true;
    std::chrono::milliseconds m_newSegmentDelay{0};
    std::function<void()> m_onReceive;
    std::size_t m_received = 0;  // samples that passed the streaming checks
    std::optional<std::size_t> m_scriptedIndex;
    Action m_action = Action::Answer;
    HRESULT m_answer = S_OK;
    bool m_scriptTaken = false;
    bool m_blockExpired = false;
    std::uint64_t m_interruptions = 0;
    std::uint64_t m_letGos = 0;
    IMediaSample* m_pKept = nullptr;  // counted
};

}  // namespace testsupport
