/*
 * Checks captured samples against planned buffers in pairs and turns the first difference into a
 * readable gtest failure. The overload without a count insists on equal sizes, then hands over to
 * the counted one, which calls BufferMatches per index and puts the sample number in front of its
 * message. Within a pair, stamps, flag and length are settled before the bytes are compared.
 */
#include "tests/support/graph/PlanComparison.h"

namespace graphtest {

namespace {

::testing::AssertionResult BufferMatches(const CapturedSample& got, const PlannedBuffer& want) {
    // Exactly S_OK is required: another success code, such as VFW_S_NO_STOP_TIME, would mean that
    // the stamps compared next are not both real.
    if (got.timeResult != S_OK)
        return ::testing::AssertionFailure() << "GetTime answered 0x" << std::hex << got.timeResult;
    if (got.start != want.start || got.stop != want.stop)
        return ::testing::AssertionFailure()
               << "stamps " << got.start << ".." << got.stop << ", planned " << want.start << ".." << want.stop;
    if (got.discontinuity != want.discontinuity)
        return ::testing::AssertionFailure()
               << "discontinuity " << got.discontinuity << ", planned " << want.discontinuity;
    if (static_cast<std::size_t>(got.length) != want.pcm.size())
        return ::testing::AssertionFailure() << "length " << got.length << ", planned " << want.pcm.size()
                                             << " (blocks " << want.firstBlock << "+" << want.blocks << ")";
    // The kept bytes are counted apart from the stated length, because a shorter copy would make
    // the loop below read past its end.
    if (got.bytes.size() != want.pcm.size())
        return ::testing::AssertionFailure() << "only " << got.bytes.size() << " bytes kept";
    for (std::size_t i = 0; i < want.pcm.size(); ++i) {
        // int{} makes the stream print a number; a std::uint8_t would come out as a character.
        if (got.bytes[i] != want.pcm[i])
            return ::testing::AssertionFailure()
                   << "byte " << i << " is " << int{got.bytes[i]} << ", planned " << int{want.pcm[i]} << " (blocks "
                   << want.firstBlock << "+" << want.blocks << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult SamplesMatchPlan(const std::vector<CapturedSample>& captured,
                                            const std::vector<PlannedBuffer>& planned, std::size_t count) {
    // Both lists must reach count before either is indexed. Entries beyond it are ignored.
    if (captured.size() < count || planned.size() < count)
        return ::testing::AssertionFailure()
               << "captured " << captured.size() << " samples, planned " << planned.size() << ", compared " << count;
    for (std::size_t i = 0; i < count; ++i) {
        ::testing::AssertionResult match = BufferMatches(captured[i], planned[i]);
        if (!match) return ::testing::AssertionFailure() << "sample " << i << ": " << match.message();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamplesMatchPlan(const std::vector<CapturedSample>& captured,
                                            const std::vector<PlannedBuffer>& planned) {
    if (captured.size() != planned.size())
        return ::testing::AssertionFailure()
               << "captured " << captured.size() << " samples, planned " << planned.size();
    return SamplesMatchPlan(captured, planned, planned.size());
}

}  // namespace graphtest
