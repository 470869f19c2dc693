// Decoding speed in samples per second, per channel count: the scalar decoder, the AVX2 lane
// decoders (32-bit lanes for 3 to 6 channels, multiplying or shifting on the chain, and 64-bit
// lanes for 3 or 4; DecodeBlocks takes the fastest on the processor), and the plain per-sample
// loop, in calls the size the filter makes (about a quarter second of sound).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/PairedComparison.h"
#include "sound/x86/AdpcmPath.h"
#include "sound/BlockDecoder.h"
#include "sound/SoundDecoder.h"
#include "fixtures/SoundFixtures.h"

namespace {

using fixtures::HeaderParams;
using sound::AdpcmPath;

// At 28 samples a block this is 11004 samples per channel, 0.2495 s at 44100 Hz.
constexpr std::int32_t BLOCKS_PER_CALL = 393;

struct Stream {
    std::string name;
    HeaderParams shape;
    // Targets, 0 where there is none: the decoder DecodeBlocks takes against the plain loop,
    // and the lanes against the scalar decoder.
    double overPlainTarget;
    double lanesOverScalarTarget;
};

HeaderParams Adpcm(std::uint8_t channels) { return {.channels = channels, .samplesPerBlock = 28, .sampleRate = 44100}; }

const std::vector<Stream> STREAMS = {
    {"Mono28", Adpcm(1), 1.0, 0}, {"Stereo28", Adpcm(2), 1.3, 0}, {"Three28", Adpcm(3), 0, 0},
    {"Four28", Adpcm(4), 0, 0},   {"Five28", Adpcm(5), 0, 0},     {"Six28", Adpcm(6), 2.5, 1.5},
};
// Kept out of STREAMS because the table and the comparison with the plain loop work on ADPCM
// paths; it is only timed, through DecodeBlocks.
const Stream PCM_STREAM = {
    "Pcm16Stereo", {.codec = sound::CODEC_PCM16, .channels = 2, .samplesPerBlock = 1, .sampleRate = 44100}, 0, 0};

void ActiveDecode(sound::SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source, std::uint8_t* destination) {
    decoder.DecodeBlocks(n, source, destination);
}

// The path is a template argument so that each one becomes a free function with the same signature
// as DecodeBlocksPlainly, and can be handed around as a DecodeFunction.
template <AdpcmPath Path>
void DecodeOn(sound::SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source, std::uint8_t* destination) {
    sound::DecodeBlocksOn(Path, decoder, n, source, destination);
}

bench::DecodeFunction DecodeFunctionOf(AdpcmPath path) {
    switch (path) {
        case AdpcmPath::Scalar: return &DecodeOn<AdpcmPath::Scalar>;
        case AdpcmPath::Avx2Lanes: return &DecodeOn<AdpcmPath::Avx2Lanes>;
        case AdpcmPath::Avx2ShiftedLanes: return &DecodeOn<AdpcmPath::Avx2ShiftedLanes>;
        case AdpcmPath::Avx2WideLanes: return &DecodeOn<AdpcmPath::Avx2WideLanes>;
    }
    // Reached only by a value outside the cases above.
    return &DecodeOn<AdpcmPath::Scalar>;
}

// The benchmark's short name for a path.
std::string BenchName(AdpcmPath path) {
    switch (path) {
        case AdpcmPath::Scalar: return "Scalar";
        case AdpcmPath::Avx2Lanes: return "Lanes";
        case AdpcmPath::Avx2ShiftedLanes: return "ShiftedLanes";
        case AdpcmPath::Avx2WideLanes: return "WideLanes";
    }
    return "?";
}

std::int32_t BlocksPerCall(const Stream& stream) {
    // A PCM block here is a single frame, so a quarter second takes 11025 of them.
    return stream.shape.codec == sound::CODEC_PCM16 ? 11025 : BLOCKS_PER_CALL;
}

fixtures::Bytes SourceFor(const Stream& stream) {
    return fixtures::MakeRandomBlocks(stream.shape, static_cast<std::uint32_t>(BlocksPerCall(stream)), 1);
}

// The decoder and both buffers are made before the timed loop. One decoder serves all iterations,
// so each call goes on from the history the last one left.
void RunDecode(benchmark::State& state, const Stream& stream, bench::DecodeFunction decode) {
    sound::SoundDecoder decoder = fixtures::MakeDecoder(stream.shape);
    const fixtures::Bytes source = SourceFor(stream);
    fixtures::Bytes destination(decoder.OutputBytes(static_cast<std::uint32_t>(BlocksPerCall(stream))));
    for (auto _ : state) {
        decode(decoder, BlocksPerCall(stream), source.data(), destination.data());
        // Together these two make the compiler treat the output as read, so it cannot drop the
        // decoding as dead work.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // Counts 16-bit samples over all channels, not frames: a call on Stereo28 makes 393 * 28 * 2 =
    // 22008. kIsRate then divides the total by the time.
    const double samplesPerCall = static_cast<double>(destination.size() / 2);
    state.counters["samples"] =
        benchmark::Counter(samplesPerCall * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A decoder timed against the plain loop must do the same work: the same bytes and history
// over several calls.
bool SameOutput(const Stream& stream, bench::DecodeFunction decode) {
    sound::SoundDecoder tried = fixtures::MakeDecoder(stream.shape);
    // A copy, so that both decoders start from the same history and coefficients.
    sound::SoundDecoder plain = tried;
    const fixtures::Bytes source = SourceFor(stream);
    fixtures::Bytes triedOut(tried.OutputBytes(BLOCKS_PER_CALL));
    fixtures::Bytes plainOut(triedOut.size());
    // The later calls start from the history the earlier ones left, so a wrong carry from call to
    // call shows up in the bytes too.
    for (int call = 0; call < 3; ++call) {
        decode(tried, BLOCKS_PER_CALL, source.data(), triedOut.data());
        sound::DecodeBlocksPlainly(plain, BLOCKS_PER_CALL, source.data(), plainOut.data());
        if (triedOut != plainOut) return false;
    }
    // Goes over all the slots, not just the stream's channels, so a lane decoder that disturbs an
    // unused channel's history is caught as well.
    for (unsigned c = 0; c < sound::MAX_CHANNELS; ++c) {
        if (!(tried.history[c] == plain.history[c])) return false;
    }
    return true;
}

// Gives an empty text where there is no target. Otherwise it names the target, not the ratio
// reached: 1.27 against 1.3 reads "1.30x NOT met". The leading spaces part one verdict from the
// next.
std::string Verdict(const char* what, double ratio, double target) {
    if (target <= 0) return "";
    char text[64];
    std::snprintf(text, sizeof text, "  %s %.2fx %s", what, target, ratio >= target ? "met" : "NOT met");
    return text;
}

void PrintTable(bool lanesAvailable) {
    std::printf(
        "\nDecoding, M samples/s on one core, best of rounds alternating the scalar decoder, the lane\n"
        "decoders (32-bit lanes multiplying or shifting on the chain, 64-bit lanes) and the plain loop;\n"
        "\"taken\" is what DecodeBlocks uses (for 3 to 6 channels where the processor has AVX2, the path\n"
        "that decoded a short stream fastest on it when first asked):\n");
    std::printf("  %-9s %8s %8s %8s %8s %8s %13s %12s  targets\n", "stream", "scalar", "lanes", "shifted", "wide",
                "plain", "lanes/scalar", "taken/plain");
    for (const Stream& stream : STREAMS) {
        const fixtures::Bytes source = SourceFor(stream);
        const sound::SoundDecoder loaded = fixtures::MakeDecoder(stream.shape);
        // The speeds come back in the order of the decoders: the paths first, the plain loop last.
        // Taking the front as the scalar figure relies on AdpcmPathsFor listing Scalar first.
        const std::vector<AdpcmPath> paths = sound::AdpcmPathsFor(stream.shape.channels);
        std::vector<bench::DecodeFunction> decoders;
        for (const AdpcmPath path : paths) decoders.push_back(DecodeFunctionOf(path));
        decoders.push_back(&sound::DecodeBlocksPlainly);
        const std::vector<double> speed = bench::CompareAlternating(loaded, BLOCKS_PER_CALL, source.data(), decoders);
        const double scalar = speed.front();
        const double plain = speed.back();
        // Yields 0 for a path that was not measured for this channel count; the code below takes 0
        // to mean a missing column.
        const auto speedOf = [&](AdpcmPath path) {
            const auto at = std::find(paths.begin(), paths.end(), path);
            return at == paths.end() ? 0.0 : speed[static_cast<std::size_t>(at - paths.begin())];
        };
        // The best lanes: what the 6-channel target asks of them.
        double bestLanes = 0;
        for (const AdpcmPath path : sound::LANE_PATHS) bestLanes = std::max(bestLanes, speedOf(path));
        // Looks up the figure already measured for the path DecodeBlocks would choose instead of
        // timing DecodeBlocks itself. The chosen path has to be among the measured ones, or the
        // ratio would come out as 0.
        const double taken = speedOf(sound::ChosenAdpcmPath(stream.shape.channels));
        const bool lanes = bestLanes > 0;

        std::string columns;
        // The columns follow the order of LANE_PATHS, which has to match the lanes, shifted and
        // wide headings printed above. Each brings its own leading space, so the row's format
        // joins them on without one.
        for (const AdpcmPath path : sound::LANE_PATHS) {
            char column[16] = "-";
            if (speedOf(path) > 0) std::snprintf(column, sizeof column, "%.1f", speedOf(path) / 1e6);
            char padded[24];
            std::snprintf(padded, sizeof padded, " %8s", column);
            columns += padded;
        }
        char ratioColumn[16] = "-";
        if (lanes) std::snprintf(ratioColumn, sizeof ratioColumn, "%.2fx", bestLanes / scalar);
        // Without measured lanes their verdict is left out, so a processor lacking them is not
        // reported as missing the target.
        const std::string targets =
            Verdict("taken/plain", taken / plain, stream.overPlainTarget) +
            (lanes ? Verdict("lanes/scalar", bestLanes / scalar, stream.lanesOverScalarTarget) : "");
        std::printf("  %-9s %8.1f%s %8.1f %13s %11.2fx%s\n", stream.name.c_str(), scalar / 1e6, columns.c_str(),
                    plain / 1e6, ratioColumn, taken / plain, targets.c_str());
    }
    if (!lanesAvailable) std::printf("  (this processor has no AVX2: the lanes were not measured)\n");
}

}  // namespace

int main(int argc, char** argv) {
    const bool lanesAvailable = sound::AdpcmPathAvailable(AdpcmPath::Avx2Lanes);
    for (const Stream& stream : STREAMS) {
        const std::vector<AdpcmPath> paths = sound::AdpcmPathsFor(stream.shape.channels);
        for (const AdpcmPath path : paths) {
            // Each path is checked before any benchmark runs: a decoder whose output differs ends
            // the program, since its speed would mean nothing.
            if (!SameOutput(stream, DecodeFunctionOf(path))) {
                std::fprintf(stderr, "decode_bench: the %s decoder and the plain loop differ on %s\n",
                             sound::AdpcmPathName(path), stream.name.c_str());
                return EXIT_FAILURE;
            }
            benchmark::RegisterBenchmark((BenchName(path) + "/" + stream.name).c_str(), RunDecode, stream,
                                         DecodeFunctionOf(path));
        }
        benchmark::RegisterBenchmark(("Plain/" + stream.name).c_str(), RunDecode, stream, &sound::DecodeBlocksPlainly);
    }
    benchmark::RegisterBenchmark(("Decode/" + PCM_STREAM.name).c_str(), RunDecode, PCM_STREAM, &ActiveDecode);
    // Takes the library's own flags out of argv, so whatever is left over is unknown and refused
    // on the next line.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Does its own timing, apart from the registered benchmarks, so a benchmark filter on the
    // command line does not shorten it.
    PrintTable(lanesAvailable);
    return EXIT_SUCCESS;
}
