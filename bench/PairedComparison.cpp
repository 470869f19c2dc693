#include "bench/PairedComparison.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

namespace {

constexpr int ROUNDS = 60;
constexpr int CALLS_PER_ROUND = 5;

double TimeRound(sound::SoundDecoder& decoder, std::int32_t blocks, const std::uint8_t* source,
                 std::uint8_t* destination, DecodeFunction decode) {
    const auto start = std::chrono::steady_clock::now();
    for (int call = 0; call < CALLS_PER_ROUND; ++call) decode(decoder, blocks, source, destination);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

PairedResult ComparePaired(const sound::SoundDecoder& loaded, std::int32_t blocksPerCall, const std::uint8_t* source,
                           DecodeFunction fast, DecodeFunction baseline) {
    sound::SoundDecoder fastDecoder = loaded;
    sound::SoundDecoder baselineDecoder = loaded;
    const std::uint32_t outputBytes = loaded.OutputBytes(static_cast<std::uint32_t>(blocksPerCall));
    std::vector<std::uint8_t> destination(outputBytes);
    double bestFast = 1e30;
    double bestBaseline = 1e30;
    for (int round = 0; round < ROUNDS; ++round) {
        bestFast = std::min(bestFast, TimeRound(fastDecoder, blocksPerCall, source, destination.data(), fast));
        bestBaseline = std::min(bestBaseline, TimeRound(baselineDecoder, blocksPerCall, source, destination.data(), baseline));
    }
    const double samplesPerRound = CALLS_PER_ROUND * (outputBytes / 2.0);
    return {samplesPerRound / bestFast, samplesPerRound / bestBaseline};
}

void PrintRatio(const std::string& label, const PairedResult& result, double target) {
    std::printf("  %-11s decoder %7.1f M samples/s, baseline %7.1f M samples/s: %.2fx (target %.2fx, %s)\n",
                label.c_str(), result.fastSamplesPerSecond / 1e6, result.baselineSamplesPerSecond / 1e6, result.Ratio(),
                target, result.Ratio() >= target ? "met" : "NOT met");
}

}  // namespace bench
