// The seeking part's answers, its SetPositions rules, and its identity through its owner.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dshowbase/CSourceSeeking.h"
#include "tests/support/common/TestThread.h"
#include "winsupport/Watchdog.h"

using testsupport::TestThread;

namespace {

// Equals 2^62 - 1, so adding two such values still fits a LONGLONG. A part whose fields were not
// touched is expected to report it as duration, stop and latest position.
constexpr LONGLONG UNKNOWN_LENGTH = 0x3FFFFFFFFFFFFFFFLL;
// Used both as the watchdog's limit and, cast to a DWORD of milliseconds, as the limit of a join.
constexpr std::chrono::milliseconds DEADLINE{10000};

// Stands for the object that owns the seeking part: counts the references it is given.
struct FakeOwner : IUnknown {
    // The count starts at 1 for the fixture, and Release only subtracts. The owner is a plain
    // member there, so reaching 0 must not delete it.
    LONG refs = 1;
    IID lastQueried = GUID_NULL;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // Recording the id shows that a query really arrived here, and clearing the result follows
        // the COM rule for a refused interface.
        lastQueried = riid;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
};

// Logs the notifications with the positions stored when each ran.
class LoggingSeeking : public CSourceSeeking {
public:
    LoggingSeeking(IUnknown* owner, CCritSec* lock) : CSourceSeeking(TEXT("SeekingUnderTest"), owner, &m_hr, lock) {}

    using CSourceSeeking::m_rtDuration;
    using CSourceSeeking::m_rtStart;
    using CSourceSeeking::m_rtStop;

    // Grows by one entry per notification, for example "stop(20)start(10)". Comparing the whole
    // string checks the order and the stored values, and also shows a missing or repeated call.
    std::string log;
    // The three results below are what the notifications answer, so a test can make one fail and
    // see what the caller gets back.
    HRESULT startResult = S_OK;
    HRESULT stopResult = S_OK;
    HRESULT rateResult = S_OK;
    // Only ever goes from true to false, so one check at the end of a test covers all the
    // notifications before it.
    bool lockFreeInNotification = true;
    std::function<void()> onNotification;

protected:
    // Reads the field, not an argument, so the entry shows the new start only if it was stored
    // before the notification.
    HRESULT ChangeStart() override {
        log += "start(" + std::to_string(m_rtStart) + ")";
        CheckLockIsFree();
        return startResult;
    }
    HRESULT ChangeStop() override {
        log += "stop(" + std::to_string(m_rtStop) + ")";
        CheckLockIsFree();
        return stopResult;
    }
    // std::to_string prints six decimals: 2.0 gives "rate(2.000000)", and a tiny rate gives
    // "rate(0.000000)".
    HRESULT ChangeRate() override {
        log += "rate(" + std::to_string(m_dRateSeeking) + ")";
        CheckLockIsFree();
        return rateResult;
    }

private:
    // Notifications reposition the filter, which takes other locks: they must run with the
    // seeking lock free, or a reader of the duration on another thread would wait on them.
    void CheckLockIsFree() {
        // The hook runs first, on the thread that is making the seek and inside its notification.
        if (onNotification) onNotification();
        // The read needs a thread of its own. A critical section lets its holder enter again, so a
        // read from the notifying thread would succeed even with the lock held.
        auto probe = std::make_unique<TestThread>([this] {
            LONGLONG duration = 0;
            GetDuration(&duration);
        });
        if (!probe->JoinWithin(2000)) lockFreeInNotification = false;
        m_probes.push_back(std::move(probe));  // a blocked probe is joined after we return
    }
    HRESULT m_hr = S_OK;
    // The last member is destroyed first, and before the base class, so the probes have ended
    // before the object whose GetDuration they call goes away.
    std::vector<std::unique_ptr<TestThread>> m_probes;
};

// The lock and the owner are declared before the seeking part because it is built from their
// addresses and must be destroyed before them. GoogleTest builds a new fixture for each test, so
// the log and the reference count start fresh.
class CSourceSeekingTest : public ::testing::Test {
protected:
    CCritSec lock;
    FakeOwner owner;
    LoggingSeeking seeking{&owner, &lock};
    IMediaSeeking* ms = &seeking;
};

TEST_F(CSourceSeekingTest, NewPartAnswersWithItsInitialState) {
    DWORD caps = 0;
    EXPECT_EQ(S_OK, ms->GetCapabilities(&caps));
    // 0x37 is 0x01 + 0x02 + 0x04 + 0x10 + 0x20: seeking absolutely, forwards and backwards, and
    // reading the stop position and the duration. The missing 0x08 is reading the current
    // position, in line with the E_NOTIMPL expected at the end.
    EXPECT_EQ(0x37u, caps);

    // Each variable starts at a value other than the expected one, so a method that returns S_OK
    // without writing is noticed.
    LONGLONG duration = 0, stop = 0, start = -1, earliest = -1, latest = 0, preroll = -1;
    EXPECT_EQ(S_OK, ms->GetDuration(&duration));
    EXPECT_EQ(S_OK, ms->GetStopPosition(&stop));
    EXPECT_EQ(S_OK, ms->GetAvailable(&earliest, &latest));
    EXPECT_EQ(S_OK, ms->GetPreroll(&preroll));
    EXPECT_EQ(UNKNOWN_LENGTH, duration);
    EXPECT_EQ(UNKNOWN_LENGTH, stop);
    EXPECT_EQ(0, earliest);
    EXPECT_EQ(UNKNOWN_LENGTH, latest);
    EXPECT_EQ(0, preroll);

    // GetStopPosition already left the expected value here. Clearing it makes GetPositions prove
    // that it writes the stop itself.
    stop = 0;
    EXPECT_EQ(S_OK, ms->GetPositions(&start, &stop));
    EXPECT_EQ(0, start);
    EXPECT_EQ(UNKNOWN_LENGTH, stop);

    double rate = 0;
    EXPECT_EQ(S_OK, ms->GetRate(&rate));
    EXPECT_EQ(1.0, rate);

    GUID format = GUID_NULL;
    EXPECT_EQ(S_OK, ms->GetTimeFormat(&format));
    EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
    format = GUID_NULL;
    EXPECT_EQ(S_OK, ms->QueryPreferredFormat(&format));
    EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);

    LONGLONG current = 0;
    EXPECT_EQ(E_NOTIMPL, ms->GetCurrentPosition(&current));
}

TEST_F(CSourceSeekingTest, NullOutPointersAreRefused) {
    struct Case {
        const char* method;
        HRESULT result;
    };
    // The calls happen while this array is being built, and the loop below only compares their
    // results. ConvertTimeFormat is refused for its null target; null formats are allowed, as its
    // own test shows.
    const Case cases[] = {
        {"GetCapabilities", ms->GetCapabilities(nullptr)},
        {"CheckCapabilities", ms->CheckCapabilities(nullptr)},
        {"QueryPreferredFormat", ms->QueryPreferredFormat(nullptr)},
        {"GetTimeFormat", ms->GetTimeFormat(nullptr)},
        {"GetDuration", ms->GetDuration(nullptr)},
        {"GetStopPosition", ms->GetStopPosition(nullptr)},
        {"ConvertTimeFormat", ms->ConvertTimeFormat(nullptr, nullptr, 5, nullptr)},
        {"GetRate", ms->GetRate(nullptr)},
        {"GetPreroll", ms->GetPreroll(nullptr)},
    };
    for (const Case& c : cases) EXPECT_EQ(E_POINTER, c.result) << c.method;

    // These two fill only what is asked for.
    EXPECT_EQ(S_OK, ms->GetPositions(nullptr, nullptr));
    EXPECT_EQ(S_OK, ms->GetAvailable(nullptr, nullptr));
    // An empty log shows that none of the calls above notified the filter.
    EXPECT_EQ("", seeking.log);
}

TEST_F(CSourceSeekingTest, OnlyMediaTimeIsSupported) {
    struct Case {
        const GUID* format;
        // Expected from both IsFormatSupported and IsUsingTimeFormat: with a single supported
        // format, which is also the one in use, the two answers agree.
        HRESULT supported;
        HRESULT set;
    };
    const Case cases[] = {
        {&TIME_FORMAT_MEDIA_TIME, S_OK, S_OK},      {&TIME_FORMAT_SAMPLE, S_FALSE, E_INVALIDARG},
        {&TIME_FORMAT_BYTE, S_FALSE, E_INVALIDARG}, {&TIME_FORMAT_FRAME, S_FALSE, E_INVALIDARG},
        {&TIME_FORMAT_NONE, S_FALSE, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.supported, ms->IsFormatSupported(c.format));
        EXPECT_EQ(c.supported, ms->IsUsingTimeFormat(c.format));
        EXPECT_EQ(c.set, ms->SetTimeFormat(c.format));
    }
    // The last rows were refused, so this checks that a refused SetTimeFormat leaves the format in
    // use alone.
    GUID format = GUID_NULL;
    ms->GetTimeFormat(&format);
    EXPECT_EQ(TIME_FORMAT_MEDIA_TIME, format);
}

TEST_F(CSourceSeekingTest, ConvertTimeFormatPassesMediaTimeThrough) {
    struct Case {
        const GUID* target;
        const GUID* source;
        HRESULT result;
    };
    // A null format stands for the one in use, media time. The last row shows that a null target
    // format does not excuse an unsupported source.
    const Case cases[] = {
        {&TIME_FORMAT_MEDIA_TIME, &TIME_FORMAT_MEDIA_TIME, S_OK},
        {nullptr, &TIME_FORMAT_MEDIA_TIME, S_OK},
        {&TIME_FORMAT_MEDIA_TIME, nullptr, S_OK},
        {nullptr, nullptr, S_OK},
        {&TIME_FORMAT_SAMPLE, &TIME_FORMAT_MEDIA_TIME, E_INVALIDARG},
        {&TIME_FORMAT_MEDIA_TIME, &TIME_FORMAT_BYTE, E_INVALIDARG},
        {nullptr, &TIME_FORMAT_FRAME, E_INVALIDARG},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The -7 must survive a refused conversion, which shows that the target is written only on
        // success.
        LONGLONG target = -7;
        EXPECT_EQ(cases[i].result, ms->ConvertTimeFormat(&target, cases[i].target, 123456789, cases[i].source))
            << "case " << i;
        EXPECT_EQ(cases[i].result == S_OK ? 123456789 : -7, target) << "case " << i;
    }
}

// The asked mask comes back reduced to what is supported: S_OK for all of it, S_FALSE for
// some, E_FAIL for none.
TEST_F(CSourceSeekingTest, CheckCapabilitiesReducesTheAskedMaskToTheSupported) {
    struct Case {
        DWORD asked;
        HRESULT result;
        DWORD supported;
    };
    // Asking for absolute seeking and backwards play, 0x01 | 0x40, leaves 0x01 of 0x37 and gives
    // S_FALSE. An empty mask also comes back as 0 but gives S_OK, since nothing asked for was
    // missing; it must not be taken for the E_FAIL case.
    const Case cases[] = {
        {0, S_OK, 0},
        {AM_SEEKING_CanSeekAbsolute, S_OK, AM_SEEKING_CanSeekAbsolute},
        {0x37, S_OK, 0x37},
        {AM_SEEKING_CanGetCurrentPos, E_FAIL, 0},
        {AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards, S_FALSE, AM_SEEKING_CanSeekAbsolute},
        {AM_SEEKING_CanDoSegments | AM_SEEKING_CanGetDuration, S_FALSE, AM_SEEKING_CanGetDuration},
        {AM_SEEKING_CanDoSegments | AM_SEEKING_CanPlayBackwards, E_FAIL, 0},
        {0xFFFFFFFF, S_FALSE, 0x37},
    };
    for (const Case& c : cases) {
        // The call overwrites the mask, so it works on a copy and the asked value stays available
        // for the failure message.
        DWORD asked = c.asked;
        EXPECT_EQ(c.result, ms->CheckCapabilities(&asked)) << std::hex << c.asked;
        EXPECT_EQ(c.supported, asked) << std::hex << c.asked;
    }
}

// ReturnTime hands back the position that was set, relative ones resolved.
TEST_F(CSourceSeekingTest, ReturnTimeHandsBackTheNewPositions) {
    struct Case {
        const char* name;
        LONGLONG current;
        DWORD currentFlags;
        LONGLONG stop;
        DWORD stopFlags;
        LONGLONG currentBack;
        LONGLONG stopBack;
    };
    // From start 1000, a relative -250 hands back 750, while the unflagged stop keeps its 7.
    // Return-time alone moves nothing but still hands back 1000 and 5000. In the last row the stop
    // is moved relatively without return-time, so the caller's 7 stays as it was.
    const Case cases[] = {
        {"absolute both", 300, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, 900,
         AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, 300, 900},
        {"relative start", -250, AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime, 7, 0, 750, 7},
        {"return time alone", 1, AM_SEEKING_ReturnTime, 2, AM_SEEKING_ReturnTime, 1000, 5000},
        {"without return time", 300, AM_SEEKING_AbsolutePositioning, 7, AM_SEEKING_RelativePositioning, 300, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one seeking part and most of them move it, so each row has to start again
        // from the same positions.
        seeking.m_rtStart = 1000;
        seeking.m_rtStop = 5000;
        LONGLONG current = c.current, stop = c.stop;
        EXPECT_EQ(S_OK, ms->SetPositions(&current, c.currentFlags, &stop, c.stopFlags));
        EXPECT_EQ(c.currentBack, current);
        EXPECT_EQ(c.stopBack, stop);
    }
}

// One SetPositions call with its expected result, the positions stored afterwards and the exact
// log. In the incremental stop row the start becomes 200 first and the stop is 200 + 100 = 300;
// counting from the old start would give 1100.
struct SetPositionsCase {
    const char* name;
    LONGLONG current;
    DWORD currentFlags;
    LONGLONG stop;
    DWORD stopFlags;
    HRESULT result;
    LONGLONG startAfter;
    LONGLONG stopAfter;
    const char* log;
};

// Starting from start 1000 and stop 5000.
const SetPositionsCase kSetPositionsCases[] = {
    {"absolute start", 300, AM_SEEKING_AbsolutePositioning, 0, 0, S_OK, 300, 5000, "start(300)"},
    {"relative start", -250, AM_SEEKING_RelativePositioning, 0, 0, S_OK, 750, 5000, "start(750)"},
    {"absolute stop", 0, 0, 4000, AM_SEEKING_AbsolutePositioning, S_OK, 1000, 4000, "stop(4000)"},
    {"relative stop", 0, 0, 500, AM_SEEKING_RelativePositioning, S_OK, 1000, 5500, "stop(5500)"},
    {"incremental stop from the new start", 200, AM_SEEKING_AbsolutePositioning, 100, AM_SEEKING_IncrementalPositioning,
     S_OK, 200, 300, "stop(300)start(200)"},
    {"both absolute: stop notified first", 10, AM_SEEKING_AbsolutePositioning, 20, AM_SEEKING_AbsolutePositioning, S_OK,
     10, 20, "stop(20)start(10)"},
    {"start flag bits outside positioning ignored", 70, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, 0,
     0, S_OK, 70, 5000, "start(70)"},
    {"return-time only moves nothing", 70, AM_SEEKING_ReturnTime, 4000, AM_SEEKING_AbsolutePositioning, S_OK, 1000,
     4000, "stop(4000)"},
    {"no flags at all", 1, 0, 2, 0, S_OK, 1000, 5000, ""},
    {"incremental start refused", 5, AM_SEEKING_IncrementalPositioning, 0, 0, E_INVALIDARG, 1000, 5000, ""},
    {"stop modifier without positioning moves nothing", 0, 0, 4000, AM_SEEKING_SeekToKeyFrame, S_OK, 1000, 5000, ""},
    {"stop return-time with absolute", 0, 0, 4000, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, S_OK, 1000,
     4000, "stop(4000)"},
    {"modifiers that do not apply are ignored", 30,
     AM_SEEKING_AbsolutePositioning | AM_SEEKING_Segment | AM_SEEKING_NoFlush, 40,
     AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame | AM_SEEKING_Segment | AM_SEEKING_NoFlush, S_OK, 30, 40,
     "stop(40)start(30)"},
    {"incremental stop with return-time", 0, 0, 250, AM_SEEKING_IncrementalPositioning | AM_SEEKING_ReturnTime, S_OK,
     1000, 1250, "stop(1250)"},
    {"bad start refuses a good stop too", 300, AM_SEEKING_IncrementalPositioning, 1, AM_SEEKING_AbsolutePositioning,
     E_INVALIDARG, 1000, 5000, ""},
};

// GoogleTest finds this function through the parameter's namespace and prints the case name in
// failures, where it would otherwise dump the struct's bytes.
void PrintTo(const SetPositionsCase& c, std::ostream* os) { *os << c.name; }

class SetPositionsTest : public CSourceSeekingTest, public ::testing::WithParamInterface<SetPositionsCase> {};

TEST_P(SetPositionsTest, StoresThenNotifiesOutsideTheLock) {
    const SetPositionsCase& c = GetParam();
    seeking.m_rtStart = 1000;
    seeking.m_rtStop = 5000;
    LONGLONG current = c.current, stop = c.stop;
    {
        // The watchdog covers only the call that could hang on a lock, not the checks after it.
        winsupport::Watchdog watchdog("SetPositions", DEADLINE);
        EXPECT_EQ(c.result, ms->SetPositions(&current, c.currentFlags, &stop, c.stopFlags));
    }
    LONGLONG startAfter = 0, stopAfter = 0;
    ms->GetPositions(&startAfter, &stopAfter);
    EXPECT_EQ(c.startAfter, startAfter);
    EXPECT_EQ(c.stopAfter, stopAfter);
    EXPECT_EQ(c.log, seeking.log);
    EXPECT_TRUE(seeking.lockFreeInNotification);
}

// GoogleTest accepts only letters, digits and underscores in these names, so "absolute start"
// becomes "absolute_start". Case names must differ in more than punctuation, or two tests would
// end up with the same name.
INSTANTIATE_TEST_SUITE_P(Cases, SetPositionsTest, ::testing::ValuesIn(kSetPositionsCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        // isalnum is undefined for negative values, which a plain char can hold.
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// A seek or a state change of the owner may hold the seek lock while it waits for the
// owner's streaming thread, and a downstream filter asks these from that thread: none of
// them may wait for the seek lock.
TEST_F(CSourceSeekingTest, ReadsNeverWaitForTheSeekLock) {
    seeking.m_rtDuration = 7000;
    CAutoLock seekUnderWay(&lock);
    LONGLONG duration = 0, stop = 0, start = -1, earliest = -1, latest = 0;
    double rate = 0;
    // The reads run on a second thread because this one holds the lock and could enter it again
    // without waiting.
    TestThread reader([&] {
        ms->GetDuration(&duration);
        ms->GetStopPosition(&stop);
        ms->GetPositions(&start, &stop);
        ms->GetAvailable(&earliest, &latest);
        ms->GetRate(&rate);
    });
    ASSERT_TRUE(reader.JoinWithin(static_cast<DWORD>(DEADLINE.count()))) << "a read waited for the seek lock";
    EXPECT_EQ(7000, duration);
    EXPECT_EQ(7000, latest);
    EXPECT_EQ(1.0, rate);
}

// The seek lock is held through the notifications, so a seek is one step against other
// seeks and the owner's state changes.
TEST_F(CSourceSeekingTest, NotificationsRunUnderTheSeekLock) {
    for (const char* kind : {"start", "stop", "rate"}) {
        SCOPED_TRACE(kind);
        bool heldInNotification = false;
        // Declared outside the hook because destroying a blocked probe there would wait for a lock
        // that the notifying thread keeps until the hook returns.
        std::vector<std::unique_ptr<TestThread>> probes;  // a blocked probe ends once the seek has
        seeking.onNotification = [&] {
            probes.push_back(std::make_unique<TestThread>([this] {
                lock.Lock();
                lock.Unlock();
            }));
            // A probe that has not finished after 200 ms is taken to be waiting for the lock,
            // which means the seek holds it.
            heldInNotification = !probes.back()->JoinWithin(200);
        };
        LONGLONG value = 10;
        // Each kind flags just one position or sets just the rate, so the hook runs once per
        // round.
        if (std::string(kind) == "start") ms->SetPositions(&value, AM_SEEKING_AbsolutePositioning, nullptr, 0);
        if (std::string(kind) == "stop") ms->SetPositions(nullptr, 0, &value, AM_SEEKING_AbsolutePositioning);
        if (std::string(kind) == "rate") ms->SetRate(2.0);
        EXPECT_TRUE(heldInNotification);
        // The hook refers to variables of this round, so it must not outlive them.
        seeking.onNotification = nullptr;
    }
}

TEST_F(CSourceSeekingTest, SetPositionsNeedsTheValueOfEveryFlaggedPosition) {
    LONGLONG value = 10;
    EXPECT_EQ(E_POINTER, ms->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    EXPECT_EQ(E_POINTER,
              ms->SetPositions(&value, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_AbsolutePositioning));
    EXPECT_EQ(E_POINTER,
              ms->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, &value, AM_SEEKING_AbsolutePositioning));
    EXPECT_EQ(S_OK, ms->SetPositions(nullptr, 0, nullptr, 0));
    // Return-time does not count as positioning, so the missing start pointer is accepted and the
    // stop still moves to 10.
    EXPECT_EQ(S_OK, ms->SetPositions(nullptr, AM_SEEKING_ReturnTime, &value, AM_SEEKING_AbsolutePositioning));
    // A single entry shows that the three refused calls notified nothing, even where one of the
    // two values was given.
    EXPECT_EQ("stop(10)", seeking.log);
}

TEST_F(CSourceSeekingTest, SetPositionsAnswersWithTheLastNotification) {
    struct Case {
        DWORD currentFlags;
        DWORD stopFlags;
        HRESULT startResult;
        HRESULT stopResult;
        HRESULT expected;
    };
    // The stop is notified before the start, so with both flagged the start's answer is returned.
    // The second row shows that a failing stop neither prevents the start's notification nor
    // reaches the caller. With one position flagged, the other's prepared result must not appear.
    const Case cases[] = {
        {AM_SEEKING_AbsolutePositioning, AM_SEEKING_AbsolutePositioning, E_FAIL, S_FALSE, E_FAIL},
        {AM_SEEKING_AbsolutePositioning, AM_SEEKING_AbsolutePositioning, S_OK, E_UNEXPECTED, S_OK},
        {0, AM_SEEKING_AbsolutePositioning, E_FAIL, E_UNEXPECTED, E_UNEXPECTED},
        {AM_SEEKING_AbsolutePositioning, 0, VFW_E_NOT_CONNECTED, E_UNEXPECTED, VFW_E_NOT_CONNECTED},
    };
    for (const Case& c : cases) {
        seeking.startResult = c.startResult;
        seeking.stopResult = c.stopResult;
        LONGLONG current = 1, stop = 2;
        EXPECT_EQ(c.expected, ms->SetPositions(&current, c.currentFlags, &stop, c.stopFlags));
    }
}

// Forward rates are stored and notified; a rate that is not positive, finite and normal
// is refused before anything is stored.
TEST_F(CSourceSeekingTest, SetRateTakesOnlyForwardRates) {
    struct Case {
        double rate;
        HRESULT result;
        double stored;
    };
    // The rate carries over from row to row: the refused rows expect the 0.5 stored by the second
    // one, so the order matters. min() is the smallest normal double and is accepted; min() / 2 is
    // already subnormal and is refused.
    const Case cases[] = {
        {2.0, S_OK, 2.0},
        {0.5, S_OK, 0.5},
        {0.0, E_INVALIDARG, 0.5},
        {-1.0, E_INVALIDARG, 0.5},
        {std::nan(""), E_INVALIDARG, 0.5},
        {HUGE_VAL, E_INVALIDARG, 0.5},
        {std::numeric_limits<double>::denorm_min(), E_INVALIDARG, 0.5},
        {std::numeric_limits<double>::min() / 2, E_INVALIDARG, 0.5},
        {std::numeric_limits<double>::min(), S_OK, std::numeric_limits<double>::min()},
        {1.0, S_OK, 1.0},
    };
    for (const Case& c : cases) {
        seeking.log.clear();
        EXPECT_EQ(c.result, ms->SetRate(c.rate)) << c.rate;
        double stored = 99;
        EXPECT_EQ(S_OK, ms->GetRate(&stored));
        EXPECT_EQ(c.stored, stored) << c.rate;
        // The text rounds to six decimals, so the exact value is checked through GetRate above. A
        // refused rate must leave the log empty.
        EXPECT_EQ(c.result == S_OK ? "rate(" + std::to_string(c.rate) + ")" : std::string(), seeking.log) << c.rate;
    }
    seeking.rateResult = E_FAIL;
    EXPECT_EQ(E_FAIL, ms->SetRate(3.0)) << "the notification's answer";
    EXPECT_TRUE(seeking.lockFreeInNotification);
}

TEST_F(CSourceSeekingTest, DurationAndStopAreTheStoredFields) {
    seeking.m_rtDuration = 12345678;
    seeking.m_rtStop = 2222;
    LONGLONG duration = 0, stop = 0, latest = 0;
    ms->GetDuration(&duration);
    ms->GetStopPosition(&stop);
    // The latest available position is expected to follow the duration, not the stop, which is why
    // the two fields are given different values.
    ms->GetAvailable(nullptr, &latest);
    EXPECT_EQ(12345678, duration);
    EXPECT_EQ(2222, stop);
    EXPECT_EQ(12345678, latest);
}

TEST_F(CSourceSeekingTest, InterfaceCountsAndQueriesGoToTheOwner) {
    void* pv = nullptr;
    ASSERT_EQ(S_OK, seeking.NonDelegatingQueryInterface(IID_IMediaSeeking, &pv));
    // The cast matters because a base-class pointer may hold a different address than the object,
    // and the caller will use the result as an IMediaSeeking.
    EXPECT_EQ(static_cast<IMediaSeeking*>(&seeking), pv);
    // The reference is counted on the owner, 1 to 2, and the Release through the interface brings
    // it back to 1.
    EXPECT_EQ(2, owner.refs);
    static_cast<IMediaSeeking*>(pv)->Release();
    EXPECT_EQ(1, owner.refs);

    // Starts non-null so that the check below can tell a cleared result from an untouched one.
    void* other = &owner;
    EXPECT_EQ(E_NOINTERFACE, ms->QueryInterface(IID_IMediaPosition, &other));
    EXPECT_EQ(IID_IMediaPosition, owner.lastQueried);
    EXPECT_EQ(nullptr, other);

    other = &owner;
    // Here the part answers by itself. It must refuse an interface it lacks and clear the result
    // without the owner's help.
    EXPECT_EQ(E_NOINTERFACE, seeking.NonDelegatingQueryInterface(IID_IMediaPosition, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(E_POINTER, seeking.NonDelegatingQueryInterface(IID_IMediaSeeking, nullptr));
    // Neither the refused queries nor the null pointer may leave a reference behind.
    EXPECT_EQ(1, owner.refs);
}

}  // namespace
