// A Win32 thread running a callable, joined at the latest when it goes out of scope.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

class TestThread {
public:
    explicit TestThread(std::function<void()> body) : m_body(std::move(body)) {
        m_handle = CreateThread(nullptr, 0, &TestThread::Run, this, 0, nullptr);
    }
    ~TestThread() {
        Join();
        CloseHandle(m_handle);
    }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    void Join() { WaitForSingleObject(m_handle, INFINITE); }
    bool JoinWithin(DWORD ms) { return WaitForSingleObject(m_handle, ms) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI Run(LPVOID pv) {
        static_cast<TestThread*>(pv)->m_body();
        return 0;
    }
    std::function<void()> m_body;
    HANDLE m_handle = nullptr;
};
