// A renderer of our own for fault and load tests. It takes 16-bit PCM and records, in the
// order they arrive, every sample (stamps, flags, length, a digest of the bytes and,
// while asked to, the bytes), flush, new segment, end of stream and stop. A script makes
// the Receive of one chosen sample answer a code of the test's choice, block until a
// flush or stop frees it, or return while keeping the sample until told to let go.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "dshowbase/CBaseFilter.h"
#include "dshowbase/CBaseInputPin.h"
#include "tests/graph/harness/CapturedSample.h"
#include "tests/graph/harness/ComPtr.h"

namespace faults {

struct SinkRecord {
    // Refused: a sample the pin's streaming checks turned away (stopped, stopping or
    // flushing), recorded with its answer and digest. Started and Stopped: the pin's
    // activation and deactivation.
    enum class Kind { Sample, Refused, BeginFlush, EndFlush, NewSegment, EndOfStream, Started, Stopped };
    Kind kind = Kind::Sample;
    graphtest::CapturedSample sample;  // Sample: bytes only while the sink keeps them
    std::uint64_t digest = 0;          // Sample: FNV-1a of the sample's bytes
    HRESULT answer = S_OK;             // Sample: what Receive answered
    REFERENCE_TIME segmentStart = 0;   // NewSegment
    REFERENCE_TIME segmentStop = 0;
};

// FNV-1a, 64 bits.
std::uint64_t Digest(const std::uint8_t* bytes, std::size_t length);

class ScriptedSink;

class ScriptedSinkPin final : public CBaseInputPin {
public:
    ScriptedSinkPin(ScriptedSink* sink, CCritSec* lock);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Active() override;
    // Refuses samples from here on, before it lets go of what it holds, as a renderer does.
    HRESULT Inactive() override;

private:
    ScriptedSink* m_pSink;  // not counted: the sink owns the pin
    volatile bool m_stopping = false;
};

class ScriptedSink final : public CBaseFilter {
public:
    enum class Action {
        Answer,             // record the sample and answer `answer`
        BlockUntilFreed,    // wait in Receive until a flush or stop, then answer S_FALSE
        KeepUntilLetGo,     // keep a reference until LetGo, a flush or a stop; answer S_OK
    };

    static graphtest::ComPtr<ScriptedSink> Create();

    IBaseFilter* Filter() { return static_cast<IBaseFilter*>(this); }
    IPin* InputPin() { return &m_pin; }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    // The script: the sample `index` from now (0: the next one to reach Receive).
    void Script(std::size_t index, Action action, HRESULT answer = S_OK);
    void LetGo();
    // Whether the bytes of later samples are kept (the digest always is).
    void KeepBytes(bool keep);

    // Recording.
    std::vector<SinkRecord> Records() const;
    std::vector<graphtest::CapturedSample> Samples() const;  // those answered S_OK
    std::size_t CountOf(SinkRecord::Kind kind) const;
    void ClearRecords();
    // True once done(records) holds; false at the deadline.
    bool WaitFor(const std::function<bool(const std::vector<SinkRecord>&)>& done,
                 std::chrono::milliseconds limit) const;
    bool WaitForSamples(std::size_t count, std::chrono::milliseconds limit) const;
    bool WaitForEndOfStream(std::chrono::milliseconds limit) const;
    // The scripted Receive has started to block, or has kept its sample.
    bool WaitUntilScriptTaken(std::chrono::milliseconds limit) const;
    // A blocked Receive that nothing freed before its deadline.
    bool BlockExpired() const;
    bool Keeping() const;

private:
    friend class ScriptedSinkPin;
    ScriptedSink();
    ~ScriptedSink() override;

    HRESULT Take(IMediaSample* sample);
    void RecordRefusal(IMediaSample* sample, HRESULT answer);
    void Record(SinkRecord record);
    // A flush or stop: frees a blocked Receive and drops a kept sample.
    void Interrupt();

    CCritSec m_filterLock;
    ScriptedSinkPin m_pin;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<SinkRecord> m_records;
    bool m_keepBytes = true;
    std::size_t m_received = 0;  // samples that passed the streaming checks
    std::optional<std::size_t> m_scriptedIndex;
    Action m_action = Action::Answer;
    HRESULT m_answer = S_OK;
    bool m_scriptTaken = false;
    bool m_blockExpired = false;
    std::uint64_t m_interruptions = 0;
    IMediaSample* m_pKept = nullptr;  // counted
};

}  // namespace faults
