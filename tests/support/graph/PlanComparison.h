// Compares what a sink captured with the planned buffers, one by one, and says where
// they first differ.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tests/support/graph/PlaybackPlan.h"
#include "tests/support/filters/CapturedSample.h"

namespace graphtest {

using testsupport::CapturedSample;

// The first `count` captured samples against the first `count` planned buffers.
::testing::AssertionResult SamplesMatchPlan(const std::vector<CapturedSample>& captured,
                                            const std::vector<PlannedBuffer>& planned, std::size_t count);

// All captured samples against all planned buffers, the counts included.
::testing::AssertionResult SamplesMatchPlan(const std::vector<CapturedSample>& captured,
                                            const std::vector<PlannedBuffer>& planned);

}  // namespace graphtest
