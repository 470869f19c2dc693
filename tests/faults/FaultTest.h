// The fixture of every fault test: a six-buffer stream in a fault chain, the checks that
// production has stopped, and the checks that the decoder recovers: a seek plays on from
// its target to the end, a stop and a run play the stream again, and when the chain is
// taken apart nothing of the source, the allocator or its samples is left held.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/graph/FaultChain.h"
#include "fixtures/SoundFixtures.h"
#include "tests/support/graph/GraphTest.h"
#include "tests/support/graph/PlaybackPlan.h"

namespace faults {

// Stereo ADPCM at 22050 Hz: 196 blocks a buffer, five full buffers and a short sixth.
inline const fixtures::HeaderParams FAULT_STREAM{.channels = 2, .sampleRate = 22050, .blockCount = 5 * 196 + 77};
inline constexpr std::size_t FAULT_STREAM_BUFFERS = 6;
// Somewhere in the third buffer.
inline constexpr REFERENCE_TIME RECOVERY_START = 5'500'000;
// How long a stopped stream is watched for anything that should not come.
inline constexpr std::chrono::milliseconds QUIET_PERIOD{250};

// The samples recorded after the last new segment.
std::vector<testsupport::CapturedSample> SamplesOfLastSegment(const std::vector<testsupport::SinkRecord>& records);

class FaultTest : public graphtest::GraphTest {
protected:
    void SetUp() override;
    void TearDown() override;

    FaultChain& Chain() { return *m_chain; }
    const std::vector<std::uint8_t>& File() const { return m_file; }
    graphtest::PlaybackPlan Plan(REFERENCE_TIME start = 0) const;

    // Over a quiet period: no sample beyond `samples`, no read beyond `reads`, no end of
    // stream, no sample of the allocator held anywhere.
    void ExpectProductionStopped(std::size_t samples, std::size_t reads);
    // With the graph running and production stopped or held downstream: a seek to
    // RECOVERY_START plays the stream from there to its end.
    void ExpectSeekPlaysOn();
    // A stop, a seek to 0 and a run play the stream whole, and end it once.
    void ExpectStopAndRunPlayWhole();
    void ExpectSeekStopAndRunWork() {
        ExpectSeekPlaysOn();
        if (!HasFatalFailure()) ExpectStopAndRunPlayWhole();
    }

private:
    std::vector<std::uint8_t> m_file;
    std::optional<FaultChain> m_chain;
};

}  // namespace faults
