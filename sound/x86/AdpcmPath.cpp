// What paths there are, which one takes which streams, and the choice among them.
#include "sound/x86/AdpcmPath.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "sound/StreamDescriptor.h"
#include "sound/x86/PathDecoders.h"

namespace sound {

namespace {

bool AskProcessorForAvx2() {
#if NALO_X86_LANES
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

// Which decoder wins depends on how fast the processor multiplies and gathers vector lanes:
// for 3 channels the 32-bit lanes ran at 1.0x the scalar decoder on one processor and at 0.5x
// on another, where the 64-bit lanes ran at 1.15x. So each path decodes the same short stream
// a few times, and the fastest best time wins. All give the same bytes, so a choice the
// machine's noise spoilt costs only speed.
AdpcmPath MeasureFasterPath(unsigned channels) {
    constexpr unsigned FRAMES = 28;
    constexpr unsigned BLOCKS = 128;
    constexpr int ROUNDS = 5;
    const unsigned partBytes = 1 + FRAMES / 2;
    std::vector<std::uint8_t> source(std::size_t{BLOCKS} * channels * partBytes);
    std::uint32_t random = 0x9E3779B9u;
    for (std::uint8_t& byte : source) {
        random = random * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(random >> 24);
    }
    // Every predicting filter and the shifts music takes.
    for (unsigned part = 0; part < BLOCKS * channels; ++part) {
        source[std::size_t{part} * partBytes] = static_cast<std::uint8_t>((1 + part % 4) << 4 | (part % 12));
    }
    std::vector<std::uint8_t> output(std::size_t{BLOCKS} * FRAMES * channels * 2);

    const std::vector<AdpcmPath> paths = AdpcmPathsFor(channels);
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> best(paths.size(), Clock::duration::max());
    for (int round = 0; round < ROUNDS; ++round) {
        for (std::size_t p = 0; p < paths.size(); ++p) {
            PredictorHistory history[MAX_CHANNELS]{};
            const Clock::time_point start = Clock::now();
            DecodeAdpcmBlocksOn(paths[p], channels, BLOCKS, FRAMES, source.data(), output.data(), history);
            best[p] = std::min(best[p], Clock::now() - start);
        }
    }
    return paths[static_cast<std::size_t>(std::min_element(best.begin(), best.end()) - best.begin())];
}

// Each channel count's path, measured once for all.
struct PathChoice {
    AdpcmPath byChannels[MAX_CHANNELS + 1];
};

PathChoice ChooseAdpcmPaths() {
    PathChoice choice{};
    for (unsigned channels = 0; channels <= MAX_CHANNELS; ++channels) {
        choice.byChannels[channels] =
            channels >= LANE_DECODER_MIN_CHANNELS ? MeasureFasterPath(channels) : AdpcmPath::Scalar;
    }
    return choice;
}

}  // namespace

bool AdpcmPathAvailable(AdpcmPath path) { return path == AdpcmPath::Scalar || ProcessorHasAvx2(); }

AdpcmPath ChosenAdpcmPath(unsigned channels) {
    if (channels < LANE_DECODER_MIN_CHANNELS || channels > MAX_CHANNELS || !ProcessorHasAvx2()) {
        return AdpcmPath::Scalar;
    }
    static const PathChoice choice = ChooseAdpcmPaths();  // by the first thread to ask; others wait
    return choice.byChannels[channels];
}

bool AdpcmPathTakes(AdpcmPath path, unsigned channels) {
    switch (path) {
        case AdpcmPath::Scalar: return channels >= 1 && channels <= MAX_CHANNELS;
        case AdpcmPath::Avx2Lanes:
        case AdpcmPath::Avx2ShiftedLanes: return channels >= LANE_DECODER_MIN_CHANNELS && channels <= MAX_CHANNELS;
        case AdpcmPath::Avx2WideLanes:
            return channels >= WIDE_LANE_DECODER_MIN_CHANNELS && channels <= WIDE_LANE_DECODER_MAX_CHANNELS;
    }
    return false;
}

std::vector<AdpcmPath> AdpcmPathsFor(unsigned channels) {
    std::vector<AdpcmPath> paths{AdpcmPath::Scalar};
    for (const AdpcmPath path : LANE_PATHS) {
        if (AdpcmPathAvailable(path) && AdpcmPathTakes(path, channels)) paths.push_back(path);
    }
    return paths;
}

const char* AdpcmPathName(AdpcmPath path) {
    switch (path) {
        case AdpcmPath::Scalar: return "scalar";
        case AdpcmPath::Avx2Lanes: return "lanes";
        case AdpcmPath::Avx2ShiftedLanes: return "shifted lanes";
        case AdpcmPath::Avx2WideLanes: return "wide lanes";
    }
    return "?";
}

void DecodeAdpcmBlocksOn([[maybe_unused]] AdpcmPath path, unsigned channels, std::uint32_t blocks,
                         unsigned samplesPerBlock, const std::uint8_t* source, std::uint8_t* destination,
                         PredictorHistory* history) {
#if NALO_X86_LANES
    if (AdpcmPathAvailable(path) && AdpcmPathTakes(path, channels)) {
        switch (path) {
            case AdpcmPath::Avx2Lanes:
                DecodeAdpcmBlocksInLanes(channels, blocks, samplesPerBlock, source, destination, history);
                return;
            case AdpcmPath::Avx2ShiftedLanes:
                DecodeAdpcmBlocksInShiftedLanes(channels, blocks, samplesPerBlock, source, destination, history);
                return;
            case AdpcmPath::Avx2WideLanes:
                DecodeAdpcmBlocksInWideLanes(channels, blocks, samplesPerBlock, source, destination, history);
                return;
            case AdpcmPath::Scalar: break;
        }
    }
#endif
    DecodeAdpcmBlocksScalar(channels, blocks, samplesPerBlock, source, destination, history);
}

}  // namespace sound
