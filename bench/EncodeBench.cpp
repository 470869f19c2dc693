// Encoder figures on synthesised 44.1 kHz stereo: real-time factor on one core, SNR, the
// difference between the first and a later pass through a loop and how many blocks the
// search's kept paths took at most to agree on a block (its settling lag), for each effort
// fed a piece at a time as the tool feeds it, and for the encoder as it was (the baseline).
// Prints a table; checks nothing but that every stream decodes as its encoder predicted.
//
//   encode_bench [--seconds S] [--rounds N]   (defaults: 4 s of each material, best of 3)
//   encode_bench --only ENCODER [--seconds S]
//   encode_bench --memory MINUTES
//
// --only runs one encoder once over the material and prints its SNR, for counting its
// instructions under valgrind --tool=callgrind --toggle-collect='nalodec::AdpcmStreamEncoder::*'
// (the baseline: --toggle-collect='bench::BaselineEncodeAdpcm*'):
// counts repeat where a loaded machine's timings do not.
//
// --memory runs `nalodec encode` on 10 s, 10 min and MINUTES of synthesised stereo at fast
// and default effort (best on 10 s, and from a file on 10 min: it runs at a few times real
// time), from a file to a file and from a pipe to a pipe, and prints each run's peak
// resident memory against the 64 MB wanted whatever the length.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BaselineEncoder.h"
#include "bench/ChildProcess.h"
#include "tools/Synthesis.h"
#include "tools/encoder/AdpcmEncoder.h"
#include "tools/encoder/AdpcmStreamEncoder.h"
#include "tools/encoder/LoopPasses.h"

namespace {

constexpr std::uint32_t RATE = 44100;
constexpr unsigned CHANNELS = 2;
constexpr unsigned FRAMES_PER_BLOCK = 28;

using Samples = std::vector<std::int16_t>;
// Fills settling, where the encoder settles as it goes.
using Encode =
    std::function<nalodec::EncodedSound(const Samples&, std::int32_t loopStart, nalodec::SettlingFigures* settling)>;

struct Material {
    const char* name;
    Samples samples;
};

struct Encoder {
    const char* name;
    Encode encode;
};

struct Figures {
    double realTime = 0;  // seconds of sound per second of encoding
    double snr = 0;
    nalodec::LoopPassComparison loop;
    nalodec::SettlingFigures settling;
};

// The processor time of this thread alone: the encoders run on it and nowhere else, and
// other programs on a shared machine do not count.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A piece at a time, as `nalodec encode` reads its input, taking the blocks settled after each.
Encode WithEffort(nalodec::Effort effort, bool exactLoop) {
    return [effort, exactLoop](const Samples& samples, std::int32_t loopStart, nalodec::SettlingFigures* settling) {
        constexpr std::size_t PIECE_SAMPLES = 65536 * CHANNELS;
        nalodec::AdpcmStreamEncoder encoder(
            CHANNELS, FRAMES_PER_BLOCK,
            {.effort = effort, .loopStart = loopStart, .exactLoop = exactLoop, .threads = 1});
        nalodec::EncodedSound sound;
        // Room for the whole stream, so that gathering the pieces here costs what one
        // stream's copy would: the tool writes each piece out instead.
        const std::size_t blocks = (samples.size() / CHANNELS + FRAMES_PER_BLOCK - 1) / FRAMES_PER_BLOCK;
        sound.data.reserve(blocks * CHANNELS * (1 + FRAMES_PER_BLOCK / 2));
        sound.predicted.reserve(blocks * CHANNELS * FRAMES_PER_BLOCK);
        const auto take = [&] {
            const nalodec::EncodedBlocks blocks = encoder.TakeSettled();
            sound.blockCount += blocks.blockCount;
            sound.data.insert(sound.data.end(), blocks.data.begin(), blocks.data.end());
            sound.predicted.insert(sound.predicted.end(), blocks.predicted.begin(), blocks.predicted.end());
        };
        for (std::size_t at = 0; at < samples.size(); at += PIECE_SAMPLES) {
            encoder.Push(std::span(samples).subspan(at, std::min(PIECE_SAMPLES, samples.size() - at)));
            take();
        }
        encoder.Finish();
        take();
        if (settling != nullptr) *settling = encoder.Settling();
        return sound;
    };
}

// Every encoder on the material, in alternating rounds, each taking its best round: a
// shared machine's noise only ever slows a round down, and alternating spreads it evenly.
std::vector<Figures> Measure(const std::vector<Encoder>& encoders, const Material& material, int rounds) {
    const std::uint32_t blocks = static_cast<std::uint32_t>(material.samples.size() / CHANNELS / FRAMES_PER_BLOCK);
    const auto loopStart = static_cast<std::int32_t>(blocks * 2 / 5);
    std::vector<double> best(encoders.size(), 1e30);
    std::vector<nalodec::EncodedSound> sounds(encoders.size());
    std::vector<Figures> figures(encoders.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t e = 0; e < encoders.size(); ++e) {
            const double start = ThreadCpuSeconds();
            sounds[e] = encoders[e].encode(material.samples, loopStart, &figures[e].settling);
            best[e] = std::min(best[e], ThreadCpuSeconds() - start);
        }
    }
    for (std::size_t e = 0; e < encoders.size(); ++e) {
        figures[e].realTime = static_cast<double>(material.samples.size() / CHANNELS) / RATE / best[e];
        figures[e].snr = nalodec::SignalToNoiseDb(material.samples, sounds[e].predicted);
        figures[e].loop =
            nalodec::CompareLoopPasses(sounds[e], CHANNELS, FRAMES_PER_BLOCK, static_cast<std::uint32_t>(loopStart), 2);
    }
    return figures;
}

std::string LoopText(const nalodec::LoopPassComparison& loop) {
    if (loop.Exact()) return "exact";
    char text[64];
    std::snprintf(text, sizeof text, "%u LSB, %.1f ms", loop.largestDifference,
                  1000.0 * static_cast<double>(loop.lastDifferingFrame + 1) / RATE);
    return text;
}

// The tool's peak memory per length and effort; false when a run failed.
bool MeasureMemory(unsigned minutes) {
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("nalo-encode-memory-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string log = (work / "run.log").string();
    const std::string report = (work / "figures.txt").string();
    constexpr double WANTED_MB = 64;
    bool ok = true;
    std::printf("nalodec encode, peak resident memory (target: <= %.0f MB at any length, every effort)\n\n", WANTED_MB);
    std::printf("  %-8s %-8s %-6s %10s %9s  %s\n", "length", "effort", "input", "peak", "CPU", "target");
    struct Length {
        const char* name;
        unsigned seconds;
    };
    const std::string longest = std::to_string(minutes) + " min";
    const Length lengths[] = {{"10 s", 10}, {"10 min", 600}, {longest.c_str(), 60 * minutes}};
    for (const Length& length : lengths) {
        const std::string wav = (work / "in.wav").string();
        const std::string out = (work / "out.sew").string();
        if (bench::RunChild({NALOSYNTH_PATH, wav, std::to_string(length.seconds), std::to_string(RATE)}, log, report)
                .exitStatus != 0) {
            std::fprintf(stderr, "encode_bench: nalosynth failed (see %s)\n", log.c_str());
            return false;
        }
        for (const char* effort : {"fast", "default", "best"}) {
            // best runs at a few times real time: on 10 min from a file, not on longer inputs.
            const bool best = std::string(effort) == "best";
            if (best && length.seconds > 600) continue;
            for (const bool piped : {false, true}) {
                if (best && piped && length.seconds > 10) continue;
                const std::vector<std::string> arguments =
                    piped ? std::vector<std::string>{"/bin/sh", "-c",
                                                     "cat '" + wav + "' | exec \"" + NALODEC_PATH +
                                                         "\" encode - -o - --effort " + effort + " > '" + out + "'"}
                          : std::vector<std::string>{NALODEC_PATH, "encode", wav, "-o", out, "-y", "--effort", effort};
                const bench::ChildRun run = bench::RunChild(arguments, log, report);
                const double mb = static_cast<double>(run.peakKiB) / 1024;
                std::printf("  %-8s %-8s %-6s %7.1f MB %7.2f s  %s\n", length.name, effort, piped ? "pipe" : "file", mb,
                            run.cpuSeconds,
                            run.exitStatus != 0 ? "FAILED"
                            : mb <= WANTED_MB   ? "met"
                                                : "NOT met");
                std::fflush(stdout);
                ok = ok && run.exitStatus == 0;
            }
        }
    }
    fs::remove_all(work);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 4;
    int rounds = 3;
    std::string only;
    int memoryMinutes = 0;
    bool known = argc % 2 == 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
        else if (option == "--only") only = argv[i + 1];
        else if (option == "--memory") memoryMinutes = std::atoi(argv[i + 1]);
        else known = false;
    }
    if (known && memoryMinutes > 0)
        return MeasureMemory(static_cast<unsigned>(memoryMinutes)) ? EXIT_SUCCESS : EXIT_FAILURE;
    if (seconds <= 0 || rounds < 1 || !known) {
        std::fprintf(stderr, "usage: encode_bench [--seconds S] [--rounds N] [--only ENCODER] | --memory MINUTES\n");
        return EXIT_FAILURE;
    }

    const std::vector<Material> materials = {
        {"chords", nalodec::SynthesiseChordPiece(RATE, static_cast<unsigned>(std::ceil(seconds)))},
        {"sweep", nalodec::SynthesiseSweep(RATE, seconds)},
        {"noise", nalodec::SynthesiseNoise(RATE, seconds, 5)},
        {"plucked", nalodec::SynthesisePluckedTones(RATE, seconds)},
        {"clicks", nalodec::SynthesiseClicks(RATE, seconds)},
    };
    const std::vector<Encoder> encoders = {
        {"baseline",
         [](const Samples& s, std::int32_t, nalodec::SettlingFigures*) {
             return bench::BaselineEncodeAdpcm(s, CHANNELS, FRAMES_PER_BLOCK);
         }},
        {"fast", WithEffort(nalodec::Effort::Fast, true)},
        {"default", WithEffort(nalodec::Effort::Default, true)},
        {"best", WithEffort(nalodec::Effort::Best, true)},
        {"default, loose loop", WithEffort(nalodec::Effort::Default, false)},
    };

    if (!only.empty()) {
        const auto chosen =
            std::find_if(encoders.begin(), encoders.end(), [&](const Encoder& e) { return only == e.name; });
        if (chosen == encoders.end()) {
            std::fprintf(stderr, "encode_bench: no encoder named '%s'\n", only.c_str());
            return EXIT_FAILURE;
        }
        for (const Material& material : materials) {
            const Samples& samples = material.samples;
            const auto loopStart = static_cast<std::int32_t>(samples.size() / CHANNELS / FRAMES_PER_BLOCK * 2 / 5);
            const nalodec::EncodedSound sound = chosen->encode(samples, loopStart, nullptr);
            std::printf("  %-8s %-20s %6.2f dB\n", material.name, chosen->name,
                        nalodec::SignalToNoiseDb(samples, sound.predicted));
        }
        return EXIT_SUCCESS;
    }

    std::printf(
        "Encoder on %.1f s of each 44.1 kHz stereo material, %u frames per block, one core, best of %d;\n"
        "loop from 2/5 of the stream, second pass against the first:\n\n",
        seconds, FRAMES_PER_BLOCK, rounds);
    std::printf("  %-8s %-20s %10s %9s %9s %5s  %s\n", "material", "encoder", "real time", "SNR", "vs base", "lag",
                "loop pass");
    // Per encoder: seconds of encoding, the dB against the baseline summed over the material,
    // how settling went over all of it.
    std::vector<double> encodeSeconds(encoders.size());
    std::vector<double> gainSum(encoders.size());
    std::vector<nalodec::SettlingFigures> settling(encoders.size());
    for (const Material& material : materials) {
        const std::vector<Figures> measured = Measure(encoders, material, rounds);
        const double baselineSnr = measured[0].snr;
        for (std::size_t e = 0; e < encoders.size(); ++e) {
            const Figures& figures = measured[e];
            encodeSeconds[e] += seconds / figures.realTime;
            gainSum[e] += figures.snr - baselineSnr;
            settling[e].longestAgreementLag =
                std::max(settling[e].longestAgreementLag, figures.settling.longestAgreementLag);
            settling[e].forcedSettles += figures.settling.forcedSettles;
            const std::string lag = e == 0 ? "-" : std::to_string(figures.settling.longestAgreementLag);
            std::printf("  %-8s %-20s %9.0fx %6.2f dB %+6.2f dB %5s  %s\n", material.name, encoders[e].name,
                        figures.realTime, figures.snr, figures.snr - baselineSnr, lag.c_str(),
                        LoopText(figures.loop).c_str());
        }
    }

    const double audioSeconds = seconds * static_cast<double>(materials.size());
    const auto realTime = [&](std::size_t e) { return audioSeconds / encodeSeconds[e]; };
    const auto gain = [&](std::size_t e) { return gainSum[e] / static_cast<double>(materials.size()); };
    std::printf("\n  over all material: real time, speed against the baseline, SNR against it averaged in dB\n");
    for (std::size_t e = 0; e < encoders.size(); ++e)
        std::printf("  %-29s %9.0fx %6.1fx %+6.2f dB\n", encoders[e].name, realTime(e), realTime(e) / realTime(0),
                    gain(e));
    std::printf("  exact loops cost %.2f dB at default effort\n", gain(4) - gain(2));
    std::printf(
        "\n  settling: the most blocks the kept paths took to agree on a block, and the blocks the\n"
        "  window of %u settled along the cheapest path (the output's only departure from the\n"
        "  whole stream's search)\n",
        nalodec::DEFAULT_SETTLING_WINDOW);
    for (std::size_t e = 1; e < encoders.size(); ++e)
        std::printf("  %-29s %5llu blocks (%5.1f ms), %llu forced\n", encoders[e].name,
                    static_cast<unsigned long long>(settling[e].longestAgreementLag),
                    1000.0 * static_cast<double>(settling[e].longestAgreementLag * FRAMES_PER_BLOCK) / RATE,
                    static_cast<unsigned long long>(settling[e].forcedSettles));

    struct Target {
        const char* what;
        double measured;
        double wanted;
    };
    const Target targets[] = {
        {"fast real time (x)", realTime(1), 200},
        {"default real time (x)", realTime(2), 50},
        {"default SNR gain (dB)", gain(2), 2},
        {"best SNR gain (dB)", gain(3), 3},
    };
    std::printf("\n  targets:\n");
    for (const Target& target : targets)
        std::printf("  %-24s %8.2f, target %6.2f: %s\n", target.what, target.measured, target.wanted,
                    target.measured >= target.wanted ? "met" : "NOT met");
    return EXIT_SUCCESS;
}
