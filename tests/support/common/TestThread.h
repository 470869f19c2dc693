// A call run on a thread of its own, in the multithreaded COM apartment, so a test can see
// whether it is still blocked; joined at the latest when it goes out of scope. A call that
// answers an HRESULT keeps the answer for Result(). Windows only.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <functional>
#include <type_traits>
#include <utility>

namespace testsupport {

class TestThread {
public:
    template <class Call>
    explicit TestThread(Call call) {
        if constexpr (std::is_same_v<std::invoke_result_t<Call&>, HRESULT>) {
            m_call = std::move(call);
        } else {
            m_call = [call = std::move(call)]() mutable {
                call();
                return S_OK;
            };
        }
        m_thread = CreateThread(nullptr, 0, &TestThread::Run, this, 0, nullptr);
    }
    ~TestThread() {
        Join();
        CloseHandle(m_thread);
    }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    void Join() { WaitForSingleObject(m_thread, INFINITE); }
    // True when the call returned within milliseconds.
    bool JoinWithin(DWORD milliseconds) { return WaitForSingleObject(m_thread, milliseconds) == WAIT_OBJECT_0; }
    // What the call answered; E_PENDING while it runs.
    HRESULT Result() const { return m_result; }

private:
    static DWORD WINAPI Run(LPVOID self) {
        auto* thread = static_cast<TestThread*>(self);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        thread->m_result = thread->m_call();
        CoUninitialize();
        return 0;
    }

    std::function<HRESULT()> m_call;
    volatile HRESULT m_result = E_PENDING;
    HANDLE m_thread = nullptr;
};

}  // namespace testsupport
