// Ends the test process when a guarded step overruns its deadline, so a hang fails the run
// instead of stalling it.
#pragma once

#include <windows.h>

#include <cstdio>

// Guards a scope: the constructor starts a watcher thread, and leaving the scope before the
// deadline disarms it. The text passed as what is kept by pointer, so it must outlive the object.
class Deadline {
public:
    explicit Deadline(DWORD milliseconds, const char* what)
        : m_Milliseconds(milliseconds), m_What(what), m_Disarm(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        m_Thread = CreateThread(nullptr, 0, &Deadline::Watch, this, 0, nullptr);
    }
    ~Deadline() {
        // Signal, join, close, in this order: the watcher reads this object and waits on m_Disarm,
        // so neither may go before its thread has ended.
        SetEvent(m_Disarm);
        WaitForSingleObject(m_Thread, INFINITE);
        CloseHandle(m_Thread);
        CloseHandle(m_Disarm);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    static DWORD WINAPI Watch(LPVOID self) {
        auto* deadline = static_cast<Deadline*>(self);
        if (WaitForSingleObject(deadline->m_Disarm, deadline->m_Milliseconds) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "deadline: %s did not finish within %lu ms\n", deadline->m_What,
                         static_cast<unsigned long>(deadline->m_Milliseconds));
            std::fflush(stderr);
            // Ends the process without running destructors or flushing C streams, hence the fflush
            // before it.
            TerminateProcess(GetCurrentProcess(), 3);
        }
        return 0;
    }

    DWORD m_Milliseconds;
    const char* m_What;
    HANDLE m_Disarm;
    HANDLE m_Thread = nullptr;
};

// Runs a call on a thread of its own, so a test can see whether it is still blocked.
class BackgroundCall {
public:
    template <class Call>
    explicit BackgroundCall(Call call) : m_Call(new Holder<Call>(call)) {
        m_Thread = CreateThread(nullptr, 0, &BackgroundCall::Run, this, 0, nullptr);
    }
    // Blocks until the call has returned, because the thread uses m_Call and this object. A test
    // must release whatever holds the call before this goes out of scope.
    ~BackgroundCall() {
        WaitForSingleObject(m_Thread, INFINITE);
        CloseHandle(m_Thread);
        delete m_Call;
    }
    BackgroundCall(const BackgroundCall&) = delete;
    BackgroundCall& operator=(const BackgroundCall&) = delete;

    // True when the call returned within milliseconds.
    bool Finished(DWORD milliseconds) { return WaitForSingleObject(m_Thread, milliseconds) == WAIT_OBJECT_0; }
    // E_PENDING until the call returns, so read it after Finished has answered true.
    HRESULT Result() const { return m_Result; }

private:
    struct Callable {
        virtual ~Callable() = default;
        virtual HRESULT operator()() = 0;
    };
    // Hides the callable's type behind Callable, so the plain thread function Run can invoke it.
    // The callable is copied, but what it captures by reference must outlive the thread.
    template <class Call>
    struct Holder : Callable {
        explicit Holder(Call c) : call(c) {}
        HRESULT operator()() override { return call(); }
        Call call;
    };
    static DWORD WINAPI Run(LPVOID self) {
        auto* background = static_cast<BackgroundCall*>(self);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        background->m_Result = (*background->m_Call)();
        CoUninitialize();
        return 0;
    }

    Callable* m_Call;
    volatile HRESULT m_Result = E_PENDING;
    HANDLE m_Thread = nullptr;
};
