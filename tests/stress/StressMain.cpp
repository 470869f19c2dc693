// The stress program's entry: GoogleTest's own options, plus --full for the full counts.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/stress/StressCounts.h"

namespace stress {

namespace {
const StressCounts* g_counts = &SHORT_RUN;
}  // namespace

const StressCounts& Counts() { return *g_counts; }
void UseFullCounts() { g_counts = &FULL_RUN; }

}  // namespace stress

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--full") == 0) stress::UseFullCounts();
    return RUN_ALL_TESTS();
}
