/*
 * Issues the absolute seek shared by the chains, with a watchdog alive for exactly as long as
 * SetPositions runs.
 */
#include "tests/support/filters/DecoderChain.h"

#include "tests/support/common/Limits.h"
#include "winsupport/Watchdog.h"

namespace graphtest {

HRESULT SeekTo(IMediaSeeking* seeking, REFERENCE_TIME start, const char* what) {
    winsupport::Watchdog watchdog(what, STATE_CHANGE_LIMIT);
    return seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

}  // namespace graphtest
