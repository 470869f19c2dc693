// An allocator for the decoder's input pin that wraps the system's memory allocator and
// hands out samples of its own around the system's, so a test can see how many are still
// held by anyone; it can refuse to commit or fail a GetBuffer on request.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "tests/support/common/ComPtr.h"

namespace faults {

class TrackingAllocator final : public IMemAllocator {
public:
    // Null when the system's allocator cannot be created.
    static testsupport::ComPtr<TrackingAllocator> Create();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

    // Faults: Commit answers result (S_OK lets commits through to the system's allocator);
    // the GetBuffer call number `call` (counted from 1 from now) fails with result.
    void SetCommitResult(HRESULT result) { m_commitResult = result; }
    void FailGetBuffer(int call, HRESULT result);

    // Samples handed out and not yet released by everyone who held them.
    long SamplesOutstanding() const { return m_counters->outstanding; }
    long SamplesHandedOut() const { return m_counters->handedOut; }
    int Commits() const { return m_commits; }
    int GetBufferCalls() const { return m_getBufferCalls; }
    // True once no sample is outstanding; false at the deadline.
    bool WaitUntilNoneOutstanding(std::chrono::milliseconds limit) const;
    // References on this allocator besides the one its creator holds.
    LONG OtherReferences() const { return m_references - 1; }

private:
    struct Counters {
        std::atomic<long> outstanding{0};
        std::atomic<long> handedOut{0};
    };
    class Sample;

    explicit TrackingAllocator(IMemAllocator* inner) : m_inner(testsupport::ComPtr<IMemAllocator>::Attach(inner)) {}

    volatile LONG m_references = 1;
    testsupport::ComPtr<IMemAllocator> m_inner;
    std::shared_ptr<Counters> m_counters = std::make_shared<Counters>();
    std::atomic<HRESULT> m_commitResult{S_OK};
    std::atomic<int> m_commits{0};
    std::atomic<int> m_getBufferCalls{0};
    std::atomic<int> m_failingGetBuffer{0};
    std::atomic<HRESULT> m_getBufferFailure{S_OK};
};

}  // namespace faults
