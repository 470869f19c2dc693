// Runs a call on a thread of its own, in the multithreaded COM apartment, so a test can see
// whether it is still blocked. Windows only.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace testsupport {

class BackgroundCall {
public:
    template <class Call>
    explicit BackgroundCall(Call call) : m_Call(new Holder<Call>(call)) {
        m_Thread = CreateThread(nullptr, 0, &BackgroundCall::Run, this, 0, nullptr);
    }
    ~BackgroundCall() {
        WaitForSingleObject(m_Thread, INFINITE);
        CloseHandle(m_Thread);
        delete m_Call;
    }
    BackgroundCall(const BackgroundCall&) = delete;
    BackgroundCall& operator=(const BackgroundCall&) = delete;

    // True when the call returned within milliseconds.
    bool Finished(DWORD milliseconds) { return WaitForSingleObject(m_Thread, milliseconds) == WAIT_OBJECT_0; }
    HRESULT Result() const { return m_Result; }

private:
    struct Callable {
        virtual ~Callable() = default;
        virtual HRESULT operator()() = 0;
    };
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

}  // namespace testsupport
