/*
 * Performs an absolute seek under a scoped watchdog, which covers the SetPositions call and ends
 * when the function returns.
 */
#include "tests/support/DecoderChain.h"

#include "tests/support/Limits.h"
#include "tests/support/Watchdog.h"

namespace graphtest {

HRESULT SeekTo(IMediaSeeking* seeking, REFERENCE_TIME start, const char* what) {
    testsupport::Watchdog watchdog(what, STATE_CHANGE_LIMIT);
    return seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

}  // namespace graphtest
