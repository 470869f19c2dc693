/*
 * Picks the ADPCM decoder for a channel count from two inputs: a processor check made once and an
 * optional override shared by all threads. ForceAdpcmPath refuses a path that cannot run, so
 * AdpcmPathFor can use the stored override without checking again.
 */
#include "sound/AdpcmPath.h"

#include <atomic>

#include "sound/LaneBlockDecoder.h"
#include "sound/StreamDescriptor.h"

namespace sound {

namespace {

bool AskProcessorForAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    // cpuid, and whether the system saves the 256-bit registers across task switches.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool ProcessorHasAvx2() {
    static const bool hasAvx2 = AskProcessorForAvx2();
    return hasAvx2;
}

// Outside the enum's values 0 and 1, so it cannot be mistaken for a path.
constexpr int UNFORCED = -1;  // the processor chooses
std::atomic<int> forcedPath{UNFORCED};

}  // namespace

bool AdpcmPathAvailable(AdpcmPath path) { return path == AdpcmPath::Scalar || ProcessorHasAvx2(); }

AdpcmPath AdpcmPathFor(unsigned channels) {
    // Tested before the override, so a forced Avx2Lanes still leaves 2 channels on the scalar
    // decoder.
    if (channels < LANE_DECODER_MIN_CHANNELS || channels > MAX_CHANNELS) return AdpcmPath::Scalar;
    const int forced = forcedPath.load(std::memory_order_relaxed);
    if (forced != UNFORCED) return static_cast<AdpcmPath>(forced);
    return ProcessorHasAvx2() ? AdpcmPath::Avx2Lanes : AdpcmPath::Scalar;
}

bool ForceAdpcmPath(AdpcmPath path) {
    if (!AdpcmPathAvailable(path)) return false;
    forcedPath.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

void UnforceAdpcmPath() { forcedPath.store(UNFORCED, std::memory_order_relaxed); }

}  // namespace sound
