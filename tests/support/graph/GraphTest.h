// The base of every graph test: COM in the multithreaded apartment, the module
// registered, no loop settings, and after the test no object of the module left alive.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

#include "tests/support/graph/DecoderModule.h"
#include "tests/support/graph/LoopSettingsKey.h"

namespace graphtest {

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    bool m_comInitialised = false;
    std::optional<ScopedRegistration> m_registration;
};

// Readable failures for COM results.
#define ASSERT_HR(expected, call) ASSERT_EQ(static_cast<HRESULT>(expected), (call)) << #call
#define EXPECT_HR(expected, call) EXPECT_EQ(static_cast<HRESULT>(expected), (call)) << #call

}  // namespace graphtest
