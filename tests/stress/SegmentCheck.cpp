/*
 * Replays a sink's records in order and compares the samples of each segment with the playback
 * planned from that segment's start. A new segment restarts the count of samples, and that count
 * picks the planned buffer to compare with. Differences are counted in the report and the first
 * few put into words, so the caller decides what counts as a failure.
 */
#include "tests/stress/SegmentCheck.h"

#include <sstream>

namespace stress {

namespace {

using Kind = testsupport::SinkRecord::Kind;

// Caps only the descriptions; mismatches past the fifth are still counted.
constexpr std::size_t MISMATCHES_DESCRIBED = 5;

std::string Describe(REFERENCE_TIME segmentStart, std::size_t index, const testsupport::SinkRecord& got,
                     const graphtest::PlannedBuffer& want, bool wantDiscontinuity) {
    std::ostringstream text;
    text << "segment from " << segmentStart << ", sample " << index << ": got " << got.sample.start << ".."
         << got.sample.stop << " length " << got.sample.length << " discontinuity " << got.sample.discontinuity
         << "; planned " << want.start << ".." << want.stop << " length " << want.pcm.size() << " discontinuity "
         << wantDiscontinuity << " (blocks " << want.firstBlock << "+" << want.blocks << ")";
    return text.str();
}

}  // namespace

SegmentReport CheckSegments(const std::vector<testsupport::SinkRecord>& records, const PlanOf& plan) {
    SegmentReport report;
    bool open = false;
    REFERENCE_TIME start = 0;
    std::size_t index = 0;    // samples of the open segment so far
    bool runStarted = false;  // the sink started since the last sample: a new run begins
    for (const testsupport::SinkRecord& record : records) {
        switch (record.kind) {
            case Kind::NewSegment:
                open = true;
                start = record.segmentStart;
                index = 0;
                report.segmentStarts.push_back(start);
                break;
            // Samples between a flush and the next new segment belong to no position, so they go
            // unchecked.
            case Kind::BeginFlush: open = false; break;
            case Kind::Started: runStarted = true; break;
            case Kind::Sample:
            case Kind::Refused: {
                // Taken and cleared before the check for an open segment, so a sample outside any
                // segment still uses up the start. Only the first sample after a start is expected
                // to carry the extra discontinuity.
                const bool newRun = runStarted;
                runStarted = false;
                if (!open) break;
                const graphtest::PlaybackPlan& planned = plan(start);
                // With 6 planned buffers, indexes 0 to 5 are compared; index then stays at 6, and
                // each further sample counts here until a new segment.
                if (index >= planned.buffers.size()) {
                    ++report.samplesPastThePlan;
                    break;
                }
                const graphtest::PlannedBuffer& want = planned.buffers[index];
                const bool wantDiscontinuity = want.discontinuity || newRun;
                if (index == 0) ++report.segmentsWithSamples;
                ++report.samplesChecked;
                // The content is compared by digest, so this works even when the sink was told not
                // to keep the bytes.
                const bool same = record.sample.timeResult == S_OK && record.sample.start == want.start &&
                                  record.sample.stop == want.stop &&
                                  static_cast<std::size_t>(record.sample.length) == want.pcm.size() &&
                                  record.digest == testsupport::Digest(want.pcm.data(), want.pcm.size()) &&
                                  record.sample.discontinuity == wantDiscontinuity;
                if (!same) {
                    ++report.mismatches;
                    if (report.firstMismatches.size() < MISMATCHES_DESCRIBED)
                        report.firstMismatches.push_back(Describe(start, index, record, want, wantDiscontinuity));
                }
                // Advances after a mismatch too: a wrong sample costs one mismatch, while a
                // missing one shifts those after it.
                ++index;
                break;
            }
            // Stopping leaves the segment open, so samples that follow without a new segment
            // continue its count.
            case Kind::EndFlush:
            case Kind::EndOfStream:
            case Kind::Stopped: break;
        }
    }
    return report;
}

}  // namespace stress
