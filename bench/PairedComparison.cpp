/*
 * Times several decode functions on the same source blocks and turns the shortest round of each
 * into samples per second. CompareAlternating gives each function its own SoundDecoder copy, which
 * carries its state on from round to round, while they all overwrite one output buffer.
 */
#include "bench/PairedComparison.h"

#include <algorithm>
#include <chrono>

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

std::vector<double> CompareAlternating(const sound::SoundDecoder& loaded, std::int32_t blocksPerCall,
                                       const std::uint8_t* source, const std::vector<DecodeFunction>& decoders) {
    const std::vector<DecodeFunction>& decode = decoders;
    std::vector<sound::SoundDecoder> state(decode.size(), loaded);
    const std::uint32_t outputBytes = loaded.OutputBytes(static_cast<std::uint32_t>(blocksPerCall));
    std::vector<std::uint8_t> destination(outputBytes);
    // No real round lasts 1e30 seconds, so the first one replaces this.
    std::vector<double> best(decode.size(), 1e30);
    for (int round = 0; round < ROUNDS; ++round) {
        for (std::size_t d = 0; d < decode.size(); ++d) {
            best[d] = std::min(best[d], TimeRound(state[d], blocksPerCall, source, destination.data(), decode[d]));
        }
    }
    // Output is counted as 16-bit samples, so 4096 output bytes a call make 5 * 2048 = 10240
    // samples a round.
    const double samplesPerRound = CALLS_PER_ROUND * (outputBytes / 2.0);
    std::vector<double> samplesPerSecond;
    for (double seconds : best) samplesPerSecond.push_back(samplesPerRound / seconds);
    return samplesPerSecond;
}

}  // namespace bench
