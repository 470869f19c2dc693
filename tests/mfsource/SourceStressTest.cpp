// A thousand whole lives of the media source: resolved from a file, read a few samples
// through a source reader, shut down and released. After every cycle no object of the
// module may be alive, and over the cycles the process's handles stay flat and its heaps
// grow no more than Wine's own calls make them grow: Wine 8 keeps about a hundred bytes
// for every work queue allocated and given back, some 300 more for every source its
// resolver makes (measured against our handler called directly) and its source reader
// one to three kilobytes more.
#include <gtest/gtest.h>

#include <windows.h>
#include <mferror.h>

#include <chrono>
#include <cstdio>

#include "fixtures/SoundFixtures.h"
#include "mfsource/MfDeclarations.h"
#include "mfsource/MfSourceGuids.h"
#include "tests/mfsource/MfTestSupport.h"
#include "tests/stress/ProcessFootprint.h"
#include "tests/support/common/Limits.h"
#include "tests/support/filters/TempFile.h"
#include "tests/support/graph/LoopSettingsKey.h"

namespace mftest {
namespace {

constexpr std::size_t CYCLES = 1000;
constexpr std::size_t WARM_UP = 100;
// Beyond the baseline, what Wine's thread pools may keep: on a loaded machine they start
// more threads, whose bookkeeping shows on the heaps. 256 KB over 900 cycles still shows a
// leak of a few hundred bytes a cycle; a lost source, stream or sample is kilobytes.
constexpr std::int64_t HEAP_SLACK = 256 * 1024;
// Through the resolver and the source reader, whose own growth cannot be measured without a
// source (about 2 KB a cycle in a 32-bit process, 3.3 KB in a 64-bit one), the bound is per
// cycle: well below the 22 KB buffer of one lost sample of this stream.
constexpr std::int64_t READ_HEAP_SLACK_PER_CYCLE = 8 * 1024;
constexpr std::int64_t HANDLE_SLACK = 8;
constexpr std::int64_t COMMITTED_SLACK = 2 * 1024 * 1024;

// What Wine does for any source of a file, without a source of ours: the resolver opens the
// file as a byte stream, COM creates the registered handler, and Wine's objects a source is
// made of come and go (a work queue, two event queues, two media types, a stream and a
// presentation descriptor, an asynchronous result).
HRESULT RunBaselineCycle(const std::wstring& path) {
    ComPtr<IMFSourceResolver> resolver;
    HRESULT hr = MFCreateSourceResolver(resolver.Out());
    if (FAILED(hr)) return hr;
    MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
    ComPtr<IUnknown> stream;
    hr = resolver->CreateObjectFromURL(path.c_str(), MF_RESOLUTION_BYTESTREAM, nullptr, &type, stream.Out());
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> handler;
    hr = CoCreateInstance(CLSID_NaloByteStreamHandler, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, handler.OutVoid());
    if (FAILED(hr)) return hr;
    for (int i = 0; i < 2; ++i) {
        ComPtr<IMFMediaEventQueue> events;
        if (FAILED(hr = MFCreateEventQueue(events.Out()))) return hr;
        events->Shutdown();
    }
    IMFMediaType* types[2] = {};
    for (IMFMediaType*& type : types) {
        if (FAILED(hr = MFCreateMediaType(&type))) return hr;
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
        type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    }
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    hr = MFCreateStreamDescriptor(0, 2, types, streamDescriptor.Out());
    for (IMFMediaType* type : types) type->Release();
    if (FAILED(hr)) return hr;
    ComPtr<IMFPresentationDescriptor> presentation, copy;
    IMFStreamDescriptor* descriptors[] = {streamDescriptor.Get()};
    if (FAILED(hr = MFCreatePresentationDescriptor(1, descriptors, presentation.Out()))) return hr;
    if (FAILED(hr = presentation->Clone(copy.Out()))) return hr;
    ComPtr<IMFAsyncResult> result;
    if (FAILED(hr = MFCreateAsyncResult(nullptr, nullptr, nullptr, result.Out()))) return hr;
    DWORD queue = 0;
    if (FAILED(hr = MFAllocateWorkQueue(&queue))) return hr;
    return MFUnlockWorkQueue(queue);
}

// Heap growth over the cycles after the warm-up.
template <class Cycle>
std::int64_t HeapGrowth(Cycle&& cycle, stress::ProcessFootprint& before, stress::ProcessFootprint& after) {
    for (std::size_t i = 0; i < CYCLES; ++i) {
        if (FAILED(cycle())) {
            ADD_FAILURE() << "cycle " << i;
            return 0;
        }
        if (i + 1 == WARM_UP) before = stress::MeasureProcess();
    }
    after = stress::MeasureProcess();
    return after.heapBytesInUse - before.heapBytesInUse;
}

// The handler's asynchronous creation waited for, as the resolver waits for it.
class CreationDone final : public IMFAsyncCallback {
public:
    CreationDone() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IMFAsyncCallback) {
            *ppv = static_cast<IMFAsyncCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(IMFAsyncResult* result) override {
        m_result = ComPtr<IMFAsyncResult>::Share(result);
        SetEvent(m_event);
        return S_OK;
    }
    ComPtr<IMFAsyncResult> Wait() {
        if (WaitForSingleObject(m_event, static_cast<DWORD>(graphtest::STATE_CHANGE_LIMIT.count())) != WAIT_OBJECT_0) {
            return {};
        }
        return std::move(m_result);  // the result holds this callback: no cycle left behind
    }

private:
    ~CreationDone() { CloseHandle(m_event); }
    volatile LONG m_references = 1;
    HANDLE m_event;
    ComPtr<IMFAsyncResult> m_result;
};

// A source made by our handler itself, called as the resolver calls it.
HRESULT CreateThroughHandler(const std::wstring& path, ComPtr<IMFMediaSource>& source) {
    ComPtr<IMFByteStreamHandler> handler;
    HRESULT hr = CoCreateInstance(CLSID_NaloByteStreamHandler, nullptr, CLSCTX_INPROC_SERVER, IID_IMFByteStreamHandler,
                                  handler.OutVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IMFByteStream> stream;
    hr = MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, path.c_str(), stream.Out());
    if (FAILED(hr)) return hr;
    CreationDone* done = new CreationDone();
    hr = handler->BeginCreateObject(stream.Get(), path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, nullptr, done,
                                    nullptr);
    ComPtr<IMFAsyncResult> result = SUCCEEDED(hr) ? done->Wait() : nullptr;
    done->Release();
    if (FAILED(hr)) return hr;
    if (!result) return MF_E_NO_EVENTS_AVAILABLE;
    MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
    ComPtr<IUnknown> object;
    if (FAILED(hr = handler->EndCreateObject(result.Get(), &type, object.Out()))) return hr;
    source = object.As<IMFMediaSource>(IID_IMFMediaSource);
    return source ? S_OK : E_NOINTERFACE;
}

HRESULT RunCycle(const std::wstring& path, bool read) {
    ComPtr<IMFMediaSource> source;
    if (!read) {
        const HRESULT hr = CreateThroughHandler(path, source);
        return FAILED(hr) ? hr : source->Shutdown();
    }
    HRESULT hr = CreateSource(path, source);
    if (FAILED(hr)) return hr;
    ComPtr<IMFSourceReader> reader;
    hr = MFCreateSourceReaderFromMediaSource(source.Get(), nullptr, reader.Out());
    if (SUCCEEDED(hr)) {
        const ReadResult read = ReadAll(reader.Get(), 3);
        hr = FAILED(read.hr) ? read.hr : (read.samples.size() == 3 ? S_OK : E_FAIL);
    }
    reader.Reset();
    source->Shutdown();  // MF_E_SHUTDOWN when the reader did it already
    return hr;
}

class SourceStress : public MfTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SourceStress, CyclesLeaveNoObjectAliveAndTheProcessFlat) {
    graphtest::ScopedLoopSettings settings;
    testsupport::TempFile file(fixtures::MakeRandomFile({.channels = 2, .blockCount = 400}, 81), ".sew");
    const auto began = std::chrono::steady_clock::now();
    stress::ProcessFootprint before;
    for (std::size_t cycle = 0; cycle < CYCLES; ++cycle) {
        ASSERT_HR(S_OK, RunCycle(file.Path(), GetParam())) << "cycle " << cycle;
        // The work queue's last item may still be letting go of the source.
        for (int wait = 0; wait < 200 && graphtest::DecoderModule::Instance().CanUnloadNow() != S_OK; ++wait) Sleep(1);
        ASSERT_HR(S_OK, graphtest::DecoderModule::Instance().CanUnloadNow())
            << "objects of the module alive after cycle " << cycle;
        if (cycle + 1 == WARM_UP) before = stress::MeasureProcess();
    }
    const stress::ProcessFootprint after = stress::MeasureProcess();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf(
        "media source stress: %zu cycles in %.1f s; over the last %zu: heap bytes in use %lld -> %lld (%+lld), "
        "committed bytes %lld -> %lld (%+lld), handles %lld -> %lld\n",
        CYCLES, seconds, CYCLES - WARM_UP, static_cast<long long>(before.heapBytesInUse),
        static_cast<long long>(after.heapBytesInUse),
        static_cast<long long>(after.heapBytesInUse - before.heapBytesInUse),
        static_cast<long long>(before.committedBytes), static_cast<long long>(after.committedBytes),
        static_cast<long long>(after.committedBytes - before.committedBytes), static_cast<long long>(before.handles),
        static_cast<long long>(after.handles));
    const std::int64_t growth = after.heapBytesInUse - before.heapBytesInUse;
    if (GetParam()) {
        EXPECT_LE(growth, READ_HEAP_SLACK_PER_CYCLE * static_cast<std::int64_t>(CYCLES - WARM_UP)) << "the heaps grew";
    } else {
        stress::ProcessFootprint baseBefore, baseAfter;
        const std::int64_t baseline = HeapGrowth([&] { return RunBaselineCycle(file.Path()); }, baseBefore, baseAfter);
        std::printf("the same cycles of Wine's own calls: heap bytes in use %+lld\n", static_cast<long long>(baseline));
        EXPECT_LE(growth - baseline, HEAP_SLACK) << "the heaps grew more than Wine's own calls make them";
    }
    EXPECT_LE(after.handles - before.handles, HANDLE_SLACK) << "handles left open";
    // Committed memory follows the heaps, in whole pages.
    const std::int64_t committedBound =
        COMMITTED_SLACK + (GetParam() ? READ_HEAP_SLACK_PER_CYCLE * static_cast<std::int64_t>(CYCLES - WARM_UP) : 0);
    EXPECT_LE(after.committedBytes - before.committedBytes, committedBound) << "committed memory grew";
}

INSTANTIATE_TEST_SUITE_P(Cycles, SourceStress, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ResolvedAndRead" : "CreatedByTheHandler"; });

}  // namespace
}  // namespace mftest
