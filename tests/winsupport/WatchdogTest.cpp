// A watchdog that never fires lets a hung test stall the run until CTest's own timeout,
// with nothing said about what hung.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "winsupport/Watchdog.h"

namespace {

TEST(WatchdogDeathTest, AnOverrunEndsTheProgramAtOnceSayingWhatHungAndItsLimit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            winsupport::Watchdog watchdog("the stuck call", std::chrono::milliseconds(50));
            std::this_thread::sleep_for(std::chrono::seconds(30));
        },
        ::testing::ExitedWithCode(3), "watchdog: the stuck call did not finish within 50 ms");
}

}  // namespace
