// The worker-thread handshake: one request in flight, replies matched to their callers,
// requests visible to the worker until it replies, and the worker's COM apartment.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "dshowbase/CAMThread.h"
#include "tests/support/common/TestThread.h"
#include "winsupport/Watchdog.h"

using testsupport::TestThread;

namespace {

constexpr std::chrono::milliseconds DEADLINE{10000};
constexpr DWORD REQUEST_EXIT = 0xE0;
constexpr DWORD REQUEST_PRODUCE = 0xE1;  // reply, then produce until another request arrives

// Replies to every request with the request plus REPLY_OFFSET, except the two above.
class EchoThread : public CAMThread {
public:
    static constexpr DWORD REPLY_OFFSET = 1000;

    ~EchoThread() override {
        if (ThreadExists()) CallWorker(REQUEST_EXIT);
        Close();
        CloseHandle(m_checkedAfterReply);
    }

    DWORD ThreadProc() override {
        m_apartmentProbe = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(m_apartmentProbe)) CoUninitialize();
        for (;;) {
            DWORD request = GetRequest();
            DWORD seen = 0;
            m_pendingBeforeReply = CheckRequest(&seen) && seen == request;
            if (request == REQUEST_EXIT) {
                Reply(S_OK);
                return 0;
            }
            if (request == REQUEST_PRODUCE) {
                Reply(S_OK);
                Produce();
                continue;
            }
            Reply(request + REPLY_OFFSET);
            m_pendingAfterReply = CheckRequest(nullptr);
            SetEvent(m_checkedAfterReply);
        }
    }

    // Stands for a sample loop that looks for a new request before each step.
    void Produce() {
        DWORD deadline = GetTickCount() + static_cast<DWORD>(DEADLINE.count());
        DWORD next = 0;
        while (!CheckRequest(&next)) {
            if (static_cast<LONG>(GetTickCount() - deadline) > 0) return;
            m_stepsProduced.fetch_add(1);
            Sleep(1);
        }
        m_requestSeenWhileProducing = next;
    }

    HRESULT m_apartmentProbe = E_UNEXPECTED;
    BOOL m_pendingBeforeReply = FALSE;
    BOOL m_pendingAfterReply = TRUE;
    HANDLE m_checkedAfterReply = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD m_requestSeenWhileProducing = 0;
    std::atomic<int> m_stepsProduced{0};
};

TEST(CAMThreadTest, CallWorkerWithoutThreadFailsAtOnce) {
    winsupport::Watchdog watchdog("CallWorker without a worker", DEADLINE);
    EchoThread thread;
    EXPECT_FALSE(thread.ThreadExists());
    EXPECT_EQ(static_cast<DWORD>(E_FAIL), thread.CallWorker(7));
}

TEST(CAMThreadTest, CreateRefusesSecondWorkerAndAllowsOneAfterClose) {
    winsupport::Watchdog watchdog("worker lifecycle", DEADLINE);
    EchoThread thread;
    ASSERT_TRUE(thread.Create());
    EXPECT_TRUE(thread.ThreadExists());
    EXPECT_FALSE(thread.Create());

    EXPECT_EQ(static_cast<DWORD>(S_OK), thread.CallWorker(REQUEST_EXIT));
    thread.Close();
    EXPECT_FALSE(thread.ThreadExists());
    thread.Close();  // nothing left to close

    ASSERT_TRUE(thread.Create());
    EXPECT_EQ(5 + EchoThread::REPLY_OFFSET, thread.CallWorker(5));
}

TEST(CAMThreadTest, RequestStaysPendingUntilReplyAndClearsWithIt) {
    winsupport::Watchdog watchdog("request visibility", DEADLINE);
    EchoThread thread;
    ASSERT_TRUE(thread.Create());
    EXPECT_EQ(42 + EchoThread::REPLY_OFFSET, thread.CallWorker(42));
    EXPECT_TRUE(thread.m_pendingBeforeReply);
    WaitForSingleObject(thread.m_checkedAfterReply, INFINITE);
    EXPECT_FALSE(thread.m_pendingAfterReply);
}

TEST(CAMThreadTest, ProducingWorkerNoticesOnlyTheNextRequest) {
    winsupport::Watchdog watchdog("request while producing", DEADLINE);
    EchoThread thread;
    ASSERT_TRUE(thread.Create());
    EXPECT_EQ(static_cast<DWORD>(S_OK), thread.CallWorker(REQUEST_PRODUCE));
    // The run request itself must not end production: wait until the loop has stepped.
    while (thread.m_stepsProduced.load() < 3) Sleep(1);
    EXPECT_EQ(9 + EchoThread::REPLY_OFFSET, thread.CallWorker(9));
    EXPECT_EQ(9u, thread.m_requestSeenWhileProducing);
}

TEST(CAMThreadTest, ConcurrentCallersEachGetTheirOwnReply) {
    winsupport::Watchdog watchdog("concurrent callers", DEADLINE * 3);
    EchoThread thread;
    ASSERT_TRUE(thread.Create());

    struct Caller {
        DWORD base;
        int mismatches = 0;
    };
    std::vector<Caller> callers{{0x10000}, {0x20000}, {0x30000}};
    {
        std::vector<std::unique_ptr<TestThread>> threads;
        for (Caller& caller : callers) {
            threads.push_back(std::make_unique<TestThread>([&thread, &caller] {
                for (DWORD i = 0; i < 300; ++i) {
                    DWORD request = caller.base + i;
                    if (thread.CallWorker(request) != request + EchoThread::REPLY_OFFSET) ++caller.mismatches;
                }
            }));
        }
    }
    for (const Caller& caller : callers) EXPECT_EQ(0, caller.mismatches) << "caller " << std::hex << caller.base;
}

TEST(CAMThreadTest, WorkerRunsInTheMultithreadedApartment) {
    winsupport::Watchdog watchdog("apartment probe", DEADLINE);
    EchoThread thread;
    ASSERT_TRUE(thread.Create());
    thread.CallWorker(1);  // the probe ran before the first request was taken
    EXPECT_EQ(RPC_E_CHANGED_MODE, thread.m_apartmentProbe);
}

// A worker that ends by itself, late, for the waits in Close.
class SlowExitThread : public CAMThread {
public:
    DWORD ThreadProc() override {
        WaitForSingleObject(m_release, INFINITE);
        Sleep(20);
        m_finished.store(true);
        return 0;
    }
    ~SlowExitThread() override { CloseHandle(m_release); }
    HANDLE m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> m_finished{false};
};

TEST(CAMThreadTest, EveryConcurrentCloseReturnsOnlyAfterTheWorkerEnded) {
    winsupport::Watchdog watchdog("concurrent Close", DEADLINE);
    SlowExitThread thread;
    ASSERT_TRUE(thread.Create());

    bool firstSawFinished = false, secondSawFinished = false;
    {
        TestThread first([&] {
            thread.Close();
            firstSawFinished = thread.m_finished.load();
        });
        TestThread second([&] {
            thread.Close();
            secondSawFinished = thread.m_finished.load();
        });
        Sleep(10);
        SetEvent(thread.m_release);
    }
    thread.Close();

    EXPECT_TRUE(thread.m_finished.load());
    EXPECT_FALSE(thread.ThreadExists());
    // The one that got the handle waited; the other found none and returned. Both are fine,
    // but whoever waited must have seen the end.
    EXPECT_TRUE(firstSawFinished || secondSawFinished);
}

}  // namespace
