// The lock-order checks of the base layer: each breach that could end in a deadlock
// between a client waiting for the worker and the worker's callbacks is reported, and the
// orders the filter uses are not.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dshowbase/CAMThread.h"
#include "dshowbase/CAutoLock.h"
#include "dshowbase/LockOrder.h"

namespace {

using lockorder::Rank;

std::vector<std::string> g_breaches;

void RecordBreach(const char* what, const char* where) {
    g_breaches.push_back(std::string(what) + (where ? std::string(": ") + where : std::string()));
}

class LockOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!lockorder::ENABLED) GTEST_SKIP() << "lock-order checks are built only outside release builds";
        g_breaches.clear();
        m_previous = lockorder::SetBreachHandler(RecordBreach);
    }
    void TearDown() override {
        if (lockorder::ENABLED) lockorder::SetBreachHandler(m_previous);
    }

private:
    lockorder::BreachHandler m_previous = nullptr;
};

// What a thread does, in order, on locks of the four ranks (one lock each, plus a second
// FILTER lock for two filters), and whether the checks must object.
enum class Step { TakeFilter, TakeOtherFilter, TakeAccess, TakeReceive, TakeLeaf, ReleaseLast, CallOut, WaitForWorker };

struct OrderCase {
    const char* name;
    bool onWorker;
    std::vector<Step> steps;
    bool breach;
};

const OrderCase ORDER_CASES[] = {
    {"StateChangeWaitsWithFilterAndAccess", false, {Step::TakeFilter, Step::TakeAccess, Step::WaitForWorker}, false},
    {"SeekReentersFilterUnderAccess", false, {Step::TakeFilter, Step::TakeAccess, Step::TakeFilter}, false},
    {"StopTakesReceiveAfterTheWorker", false, {Step::TakeFilter, Step::TakeReceive}, false},
    {"ClientCallsOutUnderFilter", false, {Step::TakeFilter, Step::CallOut}, false},
    {"LeafInsideEverything", false, {Step::TakeFilter, Step::TakeAccess, Step::TakeLeaf}, false},
    {"TwoFiltersOfOneRank", false, {Step::TakeFilter, Step::TakeOtherFilter}, false},
    {"FilterTakenUnderAccess", false, {Step::TakeAccess, Step::TakeFilter}, true},
    {"AccessTakenUnderReceive", false, {Step::TakeReceive, Step::TakeAccess}, true},
    {"AnythingTakenUnderLeaf", false, {Step::TakeLeaf, Step::TakeReceive}, true},
    {"CallOutUnderLeaf", false, {Step::TakeLeaf, Step::CallOut}, true},
    {"WaitForWorkerUnderReceive", false, {Step::TakeReceive, Step::WaitForWorker}, true},
    {"WaitForWorkerUnderLeaf", false, {Step::TakeLeaf, Step::WaitForWorker}, true},
    {"WorkerEndsStreamUnderReceive", true, {Step::TakeReceive, Step::CallOut}, false},
    {"WorkerCallbackReadsUnderLeaf", true, {Step::TakeLeaf, Step::ReleaseLast, Step::CallOut}, false},
    {"WorkerCallbackTakesFilter", true, {Step::TakeFilter}, true},
    {"WorkerCallbackTakesAccess", true, {Step::TakeAccess}, true},
};

class LockOrderCases : public LockOrderTest, public ::testing::WithParamInterface<OrderCase> {};

void PerformSteps(const OrderCase& c) {
    if (c.onWorker) lockorder::MarkWorkerThread();
    CCritSec filter(Rank::FILTER), otherFilter(Rank::FILTER), access(Rank::WORKER_ACCESS), receive(Rank::RECEIVE),
        leaf(Rank::LEAF);
    std::vector<CCritSec*> held;
    auto take = [&](CCritSec& lock) {
        lock.Lock();
        held.push_back(&lock);
    };
    for (Step step : c.steps) {
        switch (step) {
            case Step::TakeFilter: take(filter); break;
            case Step::TakeOtherFilter: take(otherFilter); break;
            case Step::TakeAccess: take(access); break;
            case Step::TakeReceive: take(receive); break;
            case Step::TakeLeaf: take(leaf); break;
            case Step::ReleaseLast:
                held.back()->Unlock();
                held.pop_back();
                break;
            case Step::CallOut: lockorder::CallingOut("a call downstream"); break;
            case Step::WaitForWorker: lockorder::WaitingForWorker(); break;
        }
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->Unlock();
}

DWORD WINAPI StepsThread(LPVOID order) {
    PerformSteps(*static_cast<const OrderCase*>(order));
    return 0;
}

// Runs the steps on a thread of its own, so that a worker mark stays with it.
std::vector<std::string> RunSteps(const OrderCase& order) {
    HANDLE thread = CreateThread(nullptr, 0, StepsThread, const_cast<OrderCase*>(&order), 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return g_breaches;
}

TEST_P(LockOrderCases, ReportsExactlyTheBreaches) {
    const std::vector<std::string> breaches = RunSteps(GetParam());
    if (GetParam().breach) {
        EXPECT_FALSE(breaches.empty()) << "no breach reported";
    } else {
        EXPECT_TRUE(breaches.empty()) << breaches.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, LockOrderCases, ::testing::ValuesIn(ORDER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A released lock no longer counts: a leaf read and a later call out are fine, and so is
// taking a lower rank once the higher one is left.
TEST_F(LockOrderTest, ReleasedLocksNoLongerCount) {
    CCritSec receive(Rank::RECEIVE), filter(Rank::FILTER);
    receive.Lock();
    receive.Unlock();
    filter.Lock();
    filter.Unlock();
    EXPECT_TRUE(g_breaches.empty());
}

// The worker of CAMThread is marked as one: a client lock taken on it is a breach.
class MarkedWorker : public CAMThread {
public:
    DWORD ThreadProc() override {
        GetRequest();
        CCritSec filter(Rank::FILTER);
        filter.Lock();
        filter.Unlock();
        Reply(S_OK);
        return 0;
    }
};

TEST_F(LockOrderTest, TheThreadOfCAMThreadIsAWorker) {
    MarkedWorker worker;
    ASSERT_TRUE(worker.Create());
    worker.CallWorker(0);
    worker.Close();
    EXPECT_EQ(1u, g_breaches.size());
}

}  // namespace
