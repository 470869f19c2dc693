// GStreamer set up for the tests: this build's plugin folder and a registry of the tests'
// own, so the system's registry is never touched; scanning in this process, since a
// sanitized plugin cannot load into the system's scanner; the leaks tracer where it exists,
// which fails the run at the end for any GStreamer object left alive.
#include <gtest/gtest.h>

#include <cstdlib>

// Last: it defines macros (fail, ...) that clash with the standard library's names.
#include <gst/check/gstcheck.h>

int main(int argc, char** argv) {
    setenv("GST_PLUGIN_PATH", NALO_GST_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", NALO_GST_TEST_REGISTRY, 1);
    setenv("GST_REGISTRY_FORK", "no", 1);
    setenv("GST_TRACERS", "leaks", 0);
    ::testing::InitGoogleTest(&argc, argv);
    gst_check_init(nullptr, nullptr);
    // gst_check_init has GStreamer deinitialised at exit, where the leaks tracer reports.
    return RUN_ALL_TESTS();
}
