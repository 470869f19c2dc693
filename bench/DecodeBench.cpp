// Decoding speed in samples per second: the decoder against the plain per-sample loop, in
// calls the size the filter makes (about a quarter second of sound per call).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BaselineDecoder.h"
#include "bench/PairedComparison.h"
#include "sound/SoundDecoder.h"
#include "tests/support/SoundFixtures.h"

namespace {

using fixtures::HeaderParams;

struct Stream {
    std::string name;
    HeaderParams shape;
    std::int32_t blocksPerCall;
    double targetRatio;  // against the baseline; 0 when there is none
};

const std::vector<Stream> STREAMS = {
    {"Mono28", {.channels = 1, .samplesPerBlock = 28, .sampleRate = 44100}, 393, 1.0},
    {"Stereo28", {.channels = 2, .samplesPerBlock = 28, .sampleRate = 44100}, 393, 1.3},
    {"Six28", {.channels = 6, .samplesPerBlock = 28, .sampleRate = 44100}, 393, 1.5},
    {"Pcm16Stereo", {.codec = sound::CODEC_PCM16, .channels = 2, .samplesPerBlock = 1, .sampleRate = 44100}, 11025, 0},
};

void DecoderDecode(sound::SoundDecoder& decoder, std::int32_t n, const std::uint8_t* source, std::uint8_t* destination) {
    decoder.DecodeBlocks(n, source, destination);
}

fixtures::Bytes SourceFor(const Stream& stream) {
    return fixtures::MakeRandomBlocks(stream.shape, static_cast<std::uint32_t>(stream.blocksPerCall), 1);
}

void RunDecode(benchmark::State& state, const Stream& stream, bench::DecodeFunction decode) {
    sound::SoundDecoder decoder = fixtures::MakeDecoder(stream.shape);
    const fixtures::Bytes source = SourceFor(stream);
    fixtures::Bytes destination(decoder.OutputBytes(static_cast<std::uint32_t>(stream.blocksPerCall)));
    for (auto _ : state) {
        decode(decoder, stream.blocksPerCall, source.data(), destination.data());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    const double samplesPerCall = static_cast<double>(destination.size() / 2);
    state.counters["samples"] =
        benchmark::Counter(samplesPerCall * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Both decoders must do the same work: the same bytes and history over several calls.
bool SameOutput(const Stream& stream) {
    sound::SoundDecoder fast = fixtures::MakeDecoder(stream.shape);
    sound::SoundDecoder plain = fast;
    const fixtures::Bytes source = SourceFor(stream);
    fixtures::Bytes fastOut(fast.OutputBytes(static_cast<std::uint32_t>(stream.blocksPerCall)));
    fixtures::Bytes plainOut(fastOut.size());
    for (int call = 0; call < 3; ++call) {
        fast.DecodeBlocks(stream.blocksPerCall, source.data(), fastOut.data());
        bench::BaselineDecodeBlocks(plain, stream.blocksPerCall, source.data(), plainOut.data());
        if (fastOut != plainOut) return false;
    }
    for (unsigned c = 0; c < sound::MAX_CHANNELS; ++c) {
        if (!(fast.history[c] == plain.history[c])) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (const Stream& stream : STREAMS) {
        if (!SameOutput(stream)) {
            std::fprintf(stderr, "decode_bench: the decoder and the baseline differ on %s\n", stream.name.c_str());
            return EXIT_FAILURE;
        }
        benchmark::RegisterBenchmark(("Decode/" + stream.name).c_str(), RunDecode, stream, &DecoderDecode);
        if (stream.targetRatio > 0) {
            benchmark::RegisterBenchmark(("Baseline/" + stream.name).c_str(), RunDecode, stream,
                                         &bench::BaselineDecodeBlocks);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nDecoder against the plain per-sample loop, one core, best of alternating rounds:\n");
    for (const Stream& stream : STREAMS) {
        if (stream.targetRatio <= 0) continue;
        const fixtures::Bytes source = SourceFor(stream);
        const bench::PairedResult result = bench::ComparePaired(fixtures::MakeDecoder(stream.shape), stream.blocksPerCall,
                                                                source.data(), &DecoderDecode, &bench::BaselineDecodeBlocks);
        bench::PrintRatio(stream.name, result, stream.targetRatio);
    }
    return EXIT_SUCCESS;
}
