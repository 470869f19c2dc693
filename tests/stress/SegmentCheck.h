// Checks a sink's records against the playback rules segment by segment: every sample the
// decoder sent after a new segment, up to the next flush, must be the next planned buffer
// of a playback from that segment's start (stamps, length and bytes), whether the sink took
// it or turned it away, and the first of every run carries the discontinuity mark.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/graph/PlaybackPlan.h"
#include "tests/support/filters/RecordingSink.h"

namespace stress {

struct SegmentReport {
    std::vector<REFERENCE_TIME> segmentStarts;  // in the order the segments came
    std::size_t segmentsWithSamples = 0;        // segments whose first buffer came before the next flush
    std::size_t samplesChecked = 0;
    std::size_t samplesPastThePlan = 0;  // replays after the end, which the plan does not cover
    std::size_t mismatches = 0;
    std::vector<std::string> firstMismatches;  // a few, described
};

// plan(start) is the playback from segment start `start`.
using PlanOf = std::function<const graphtest::PlaybackPlan&(REFERENCE_TIME start)>;

SegmentReport CheckSegments(const std::vector<testsupport::SinkRecord>& records, const PlanOf& plan);

}  // namespace stress
