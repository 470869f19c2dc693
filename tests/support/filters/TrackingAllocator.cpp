/*
 * Puts a counting wrapper around each sample the system's allocator delivers, and injects failures
 * into Commit and GetBuffer. GetBuffer makes the wrapper, which raises the shared counters, and
 * the wrapper's last Release lowers the outstanding one that WaitUntilNoneOutstanding polls.
 * Allocator and wrappers share ownership of the counters, so a sample released after the allocator
 * has gone still has a valid count to lower.
 */
#include "tests/support/filters/TrackingAllocator.h"

#include <new>
#include <thread>
#include <utility>

namespace faults {

// A sample handed out in place of the system's: every call goes to the system's sample,
// which it holds until its own last reference goes.
class TrackingAllocator::Sample final : public IMediaSample {
public:
    // Takes over the caller's reference on inner without adding one; the last Release gives it
    // back.
    Sample(IMediaSample* inner, std::shared_ptr<Counters> counters) : m_inner(inner), m_counters(std::move(counters)) {
        ++m_counters->outstanding;
        ++m_counters->handedOut;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // Other interfaces, IMediaSample2 among them, are refused rather than passed to the inner
        // sample, whose pointer would bypass this wrapper's reference count.
        if (riid == IID_IUnknown || riid == IID_IMediaSample) {
            *ppv = static_cast<IMediaSample*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG left = InterlockedDecrement(&m_references);
        if (left == 0) {
            // The inner sample goes back before the count drops, so a test that sees zero
            // outstanding knows the system's samples have been released too.
            m_inner->Release();
            --m_counters->outstanding;
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    STDMETHODIMP GetPointer(BYTE** buffer) override { return m_inner->GetPointer(buffer); }
    STDMETHODIMP_(LONG) GetSize() override { return m_inner->GetSize(); }
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override { return m_inner->GetTime(start, end); }
    STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override { return m_inner->SetTime(start, end); }
    STDMETHODIMP IsSyncPoint() override { return m_inner->IsSyncPoint(); }
    STDMETHODIMP SetSyncPoint(BOOL sync) override { return m_inner->SetSyncPoint(sync); }
    STDMETHODIMP IsPreroll() override { return m_inner->IsPreroll(); }
    STDMETHODIMP SetPreroll(BOOL preroll) override { return m_inner->SetPreroll(preroll); }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return m_inner->GetActualDataLength(); }
    STDMETHODIMP SetActualDataLength(LONG length) override { return m_inner->SetActualDataLength(length); }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override { return m_inner->GetMediaType(type); }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override { return m_inner->SetMediaType(type); }
    STDMETHODIMP IsDiscontinuity() override { return m_inner->IsDiscontinuity(); }
    STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override { return m_inner->SetDiscontinuity(discontinuity); }
    STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* end) override { return m_inner->GetMediaTime(start, end); }
    STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* end) override { return m_inner->SetMediaTime(start, end); }

private:
    // Private, so a Sample can only live on the heap and end through Release.
    ~Sample() = default;

    volatile LONG m_references = 1;
    IMediaSample* m_inner;  // counted
    std::shared_ptr<Counters> m_counters;
};

// COM must be initialised on the calling thread, or CoCreateInstance fails and the result is null.
testsupport::ComPtr<TrackingAllocator> TrackingAllocator::Create() {
    IMemAllocator* inner = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                reinterpret_cast<void**>(&inner))))
        return {};
    TrackingAllocator* allocator = new (std::nothrow) TrackingAllocator(inner);
    if (!allocator) {
        // No TrackingAllocator exists to own the system's allocator yet, so its reference is
        // dropped by hand.
        inner->Release();
        return {};
    }
    return testsupport::ComPtr<TrackingAllocator>::Attach(allocator);
}

STDMETHODIMP TrackingAllocator::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) TrackingAllocator::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }

STDMETHODIMP_(ULONG) TrackingAllocator::Release() {
    LONG left = InterlockedDecrement(&m_references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP TrackingAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    return m_inner->SetProperties(request, actual);
}

STDMETHODIMP TrackingAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) { return m_inner->GetProperties(props); }

STDMETHODIMP TrackingAllocator::Commit() {
    // Counted before the refusal is looked at, so Commits() includes refused attempts. Any success
    // code set as the result lets the call through, and the caller then gets the system's answer.
    ++m_commits;
    HRESULT refusal = m_commitResult;
    return FAILED(refusal) ? refusal : m_inner->Commit();
}

STDMETHODIMP TrackingAllocator::Decommit() { return m_inner->Decommit(); }

void TrackingAllocator::FailGetBuffer(int call, HRESULT result) {
    // The result is stored before the call number, so a GetBuffer on another thread that matches
    // the number finds the result already in place.
    m_getBufferFailure = result;
    // After 3 calls, call = 1 gives 4, and the next GetBuffer raises the counter to 4 and fails.
    // One failure is pending at a time: a second request replaces the first.
    m_failingGetBuffer = m_getBufferCalls + call;
}

STDMETHODIMP TrackingAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    // Each call with a valid pointer counts, failed ones included, so an injected failure happens
    // once and the next call goes through. The initial target of 0 matches nothing, as the first
    // call makes the counter 1.
    if (++m_getBufferCalls == m_failingGetBuffer) return m_getBufferFailure;
    IMediaSample* inner = nullptr;
    HRESULT hr = m_inner->GetBuffer(&inner, start, stop, flags);
    if (FAILED(hr)) return hr;
    Sample* wrapped = new (std::nothrow) Sample(inner, m_counters);
    if (!wrapped) {
        // Without a wrapper to own it, the system's sample must be returned here or its buffer
        // would stay in use.
        inner->Release();
        return E_OUTOFMEMORY;
    }
    *sample = wrapped;
    return hr;
}

// Only samples give themselves back, and ours go straight to the system's allocator.
STDMETHODIMP TrackingAllocator::ReleaseBuffer(IMediaSample*) { return E_NOTIMPL; }

bool TrackingAllocator::WaitUntilNoneOutstanding(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The count is read before the deadline, so a limit of zero still succeeds when nothing is
    // outstanding. Releases signal nothing, hence the 5 ms polling.
    while (m_counters->outstanding != 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace faults
