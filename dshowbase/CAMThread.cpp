#include "CAMThread.h"

namespace {

using CoInitializeExProc = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoUninitializeProc = void(WINAPI*)();

// Casting through void(*)() keeps the conversion from FARPROC explicit and warning-free.
template <typename Proc>
Proc LookUp(HMODULE module, const char* name) {
    FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

CAMThread::CAMThread() = default;

// The derived part is already destroyed here, so a worker that uses it has to be ended earlier.
CAMThread::~CAMThread() { Close(); }

BOOL CAMThread::Create() {
    CAutoLock lock(&m_AccessLock);
    if (ThreadExists()) return FALSE;
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, InitialThreadProc, this, 0, &threadId);
    InterlockedExchangePointer(const_cast<PVOID volatile*>(&m_hThread), thread);
    return thread != nullptr;
}

DWORD CAMThread::CallWorker(DWORD dwParam) {
    CAutoLock lock(&m_AccessLock);
    if (!ThreadExists()) return static_cast<DWORD>(E_FAIL);
    m_dwParam = dwParam;
    lockorder::WaitingForWorker();
    m_RequestPending.store(true, std::memory_order_release);
    m_EventSend.Set();
    m_EventComplete.Wait();
    return m_dwReturnVal;
}

void CAMThread::Close() {
    HANDLE thread = InterlockedExchangePointer(const_cast<PVOID volatile*>(&m_hThread), nullptr);
    if (thread) {
        lockorder::WaitingForWorker();
        // Nothing here asks the worker to stop: ThreadProc has to return by itself or through an
        // earlier request, or this wait does not end.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

BOOL CAMThread::ThreadExists() const {
    // An interlocked read: Close may clear the handle on another thread.
    auto* slot = const_cast<PVOID volatile*>(&m_hThread);
    return InterlockedCompareExchangePointer(slot, nullptr, nullptr) != nullptr;
}

DWORD CAMThread::GetRequest() {
    m_EventSend.Wait();
    return m_dwParam;
}

// The flag, not the event: a worker asks once per buffer, and under Wine every look at an
// event is a round trip to its server.
BOOL CAMThread::CheckRequest(DWORD* pdwParam) {
    if (!m_RequestPending.load(std::memory_order_acquire)) return FALSE;
    if (pdwParam) *pdwParam = m_dwParam;
    return TRUE;
}

void CAMThread::Reply(DWORD dwReturnVal) {
    m_dwReturnVal = dwReturnVal;
    // Reset before signalling, so CheckRequest sees only requests sent after this reply.
    m_RequestPending.store(false, std::memory_order_relaxed);
    m_EventSend.Reset();
    m_EventComplete.Set();
}

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID pv) {
    lockorder::MarkWorkerThread();
    HMODULE ole32 = GetModuleHandleW(L"ole32.dll");
    auto coInitializeEx = LookUp<CoInitializeExProc>(ole32, "CoInitializeEx");
    HRESULT hrCoInit = coInitializeEx ? coInitializeEx(nullptr, COINIT_DISABLE_OLE1DDE | COINIT_MULTITHREADED) : E_FAIL;

    auto* thread = static_cast<CAMThread*>(pv);
    thread->m_dwWorkerId = GetCurrentThreadId();
    DWORD exitCode = thread->ThreadProc();
    thread->m_dwWorkerId = 0;

    if (SUCCEEDED(hrCoInit)) {
        if (auto coUninitialize = LookUp<CoUninitializeProc>(ole32, "CoUninitialize")) coUninitialize();
    }
    return exitCode;
}
