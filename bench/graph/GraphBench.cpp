// The graph benchmark, under Wine: plays with no clock, into a null renderer of ours,
//   (a) the demo's example, a few times over, through the registered nalocodec.ax;
//   (b) an hour of stereo 44.1 kHz ADPCM at 28 frames a block through nalocodec.ax;
//   (c) the same length of 16-bit PCM WAV through the system's file source and WAVE parser;
// and prints the real-time factor and the CPU seconds per hour of audio of each, and how
// much faster (b) is than (c); for (b), each buffer's CPU and wall microseconds and the
// share of them that the block decoder alone takes on the same file, in this process, and,
// from a module built with stage counters, each buffer's wall microseconds stage by stage
// on the module's worker, with what they leave unaccounted.
// Not a test: it prints figures and fails only if a run fails.
//
//   graph_bench --work DIR [--example FILE] [--example-plays N] [--minutes M]
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/graph/BenchClock.h"
#include "bench/graph/BenchFiles.h"
#include "bench/graph/BenchGraph.h"
#include "filter/StageCounters.h"
#include "sound/SoundDecoder.h"
#include "winsupport/Watchdog.h"

namespace graphbench {
namespace {

constexpr DWORD BUILD_LIMIT = 60 * 1000;
constexpr DWORD PLAY_LIMIT = 30 * 60 * 1000;
constexpr DWORD STOP_MARGIN = 60 * 1000;

struct Options {
    std::wstring work;
    std::wstring example;
    unsigned examplePlays = 25;
    unsigned minutes = 60;
};

// Wine maps the host's root directory to drive Z:.
std::wstring WindowsPath(const wchar_t* path) {
    std::wstring result;
    if (path[0] == L'/') result = L"Z:";
    for (const wchar_t* c = path; *c; ++c) result += (*c == L'/') ? L'\\' : *c;
    return result;
}

bool ParseCount(const wchar_t* text, unsigned limit, unsigned& value) {
    wchar_t* end = nullptr;
    const unsigned long parsed = std::wcstoul(text, &end, 10);
    if (!end || *end || parsed == 0 || parsed > limit) return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

bool Parse(int argc, wchar_t** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i];
        if (name == L"--work") {
            options.work = WindowsPath(argv[i + 1]);
        } else if (name == L"--example") {
            options.example = WindowsPath(argv[i + 1]);
        } else if (name == L"--example-plays") {
            if (!ParseCount(argv[i + 1], 10000, options.examplePlays)) return false;
        } else if (name == L"--minutes") {
            if (!ParseCount(argv[i + 1], 240, options.minutes)) return false;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !options.work.empty();
}

void Print(const char* what, const PlayFigures& figures) {
    const double factor = figures.wallSeconds > 0 ? figures.audioSeconds / figures.wallSeconds : 0;
    const double cpuPerHour = figures.audioSeconds > 0 ? figures.cpuSeconds * 3600 / figures.audioSeconds : 0;
    std::printf(
        "%-44s %8.1f s of audio in %7.2f s, CPU %7.2f s: real-time factor %6.0fx, %6.2f CPU s per hour "
        "of audio (%llu buffers)\n",
        what, figures.audioSeconds, figures.wallSeconds, figures.cpuSeconds, factor, cpuPerHour,
        static_cast<unsigned long long>(figures.buffers));
    std::fflush(stdout);
}

struct DecoderAlone {
    double cpuSeconds = -1;  // negative when the file cannot be read
    double wallSeconds = 0;
};

// The CPU and wall seconds the block decoder alone takes over the whole file, read into
// memory first, in runs of blocks about a buffer long.
DecoderAlone DecodeAlone(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    sound::SoundDecoder decoder;
    if (file.size() < 64) return {};
    const bool loaded = sound::RecogniseSoundFile(file.data()) == sound::SoundFileKind::BgmStream
                            ? decoder.LoadBgmStreamHeader(file.data())
                            : decoder.LoadSeWaveHeader(file.data());
    if (!loaded) return {};
    const std::uint32_t blocksPerRun = decoder.descriptor.sampleRate / 4 / decoder.descriptor.samplesPerBlock + 1;
    std::vector<std::uint8_t> pcm(decoder.OutputBytes(blocksPerRun));
    const std::uint8_t* source = file.data() + decoder.descriptor.dataOffset;
    const std::uint8_t* end = file.data() + file.size();
    const double cpuBefore = ThreadCpuSeconds();
    const double wallBefore = WallSeconds();
    while (static_cast<std::size_t>(end - source) >= decoder.FileBytes(1)) {
        const std::uint32_t blocks =
            std::min<std::uint32_t>(blocksPerRun, static_cast<std::uint32_t>((end - source) / decoder.FileBytes(1)));
        decoder.DecodeBlocks(static_cast<std::int32_t>(blocks), source, pcm.data());
        source += decoder.FileBytes(blocks);
    }
    return {ThreadCpuSeconds() - cpuBefore, WallSeconds() - wallBefore};
}

// Nanoseconds a QueryPerformanceCounter call takes here: the price of each of the stage
// clock's readings, which the stages include.
double ClockReadNanoseconds() {
    constexpr int READS = 1000000;
    LARGE_INTEGER first, reading, last;
    QueryPerformanceCounter(&first);
    for (int i = 0; i < READS; ++i) QueryPerformanceCounter(&reading);
    QueryPerformanceCounter(&last);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1e9 * static_cast<double>(last.QuadPart - first.QuadPart) / static_cast<double>(frequency.QuadPart) / READS;
}

// Each buffer's microseconds, and the decoder's share of its CPU.
void PrintPerBuffer(const PlayFigures& figures, double decoderSeconds) {
    if (figures.buffers == 0) return;
    const double buffers = static_cast<double>(figures.buffers);
    std::printf(
        "nalocodec.ax per buffer: %.1f us CPU, %.1f us wall (wall/CPU %.2fx); the decoder alone %.1f us, "
        "%.0f%% of the CPU\n",
        1e6 * figures.cpuSeconds / buffers, 1e6 * figures.wallSeconds / buffers,
        figures.wallSeconds / figures.cpuSeconds, 1e6 * decoderSeconds / buffers,
        100 * decoderSeconds / figures.cpuSeconds);
    std::fflush(stdout);
}

struct StageReading {
    HRESULT result = E_NOINTERFACE;
    stagecounters::StageTotals totals;
};

// What each stage is, as the table prints it.
const char* StageTitle(stagecounters::Stage stage) {
    using stagecounters::Stage;
    switch (stage) {
        case Stage::GET_BUFFER: return "GetBuffer, asked without waiting";
        case Stage::BUFFER_WAIT: return "waiting while downstream holds the buffer";
        case Stage::STOP_QUERY: return "the stop position from the output pin";
        case Stage::SAMPLE: return "the sample's length, pointer, times, flag";
        case Stage::SYNC_READ: return "SyncRead of the buffer's blocks";
        case Stage::DECODE: return "the block decoder";
        case Stage::ENGINE: return "the engine's own work around those";
        case Stage::DELIVER: return "Receive downstream";
        case Stage::RELEASE: return "the sample's Release to the allocator";
        case Stage::END_OF_STREAM: return "end of stream downstream";
        case Stage::COUNT: break;
    }
    return "?";
}

// Each buffer's wall microseconds stage by stage on the module's worker, as shares of the
// buffer's wall time in this process, and what the stages leave unaccounted.
void PrintStages(const PlayFigures& figures, const StageReading& stages, const DecoderAlone& alone) {
    if (stages.result == E_NOINTERFACE) {
        std::printf("nalocodec.ax stages: this module has no stage counters (build it with NALO_STAGE_COUNTERS=ON)\n");
        return;
    }
    const stagecounters::StageTotals& t = stages.totals;
    const std::uint64_t buffers = t.laps[static_cast<int>(stagecounters::Stage::DELIVER)];
    if (FAILED(stages.result) || buffers == 0 || t.frequency == 0 || figures.buffers == 0) {
        std::printf("nalocodec.ax stages: no totals (error 0x%08lX)\n", static_cast<unsigned long>(stages.result));
        return;
    }
    const double perBuffer = static_cast<double>(buffers);
    const double wallUs = 1e6 * figures.wallSeconds / static_cast<double>(figures.buffers);
    auto us = [&](std::uint64_t ticks) {
        return 1e6 * static_cast<double>(ticks) / static_cast<double>(t.frequency) / perBuffer;
    };
    auto share = [&](double value) { return wallUs > 0 ? 100 * value / wallUs : 0; };
    // Each lap's interval holds about one reading of the clock, which is taken off in the
    // last column.
    const double clockUs = ClockReadNanoseconds() / 1000;
    std::printf(
        "nalocodec.ax per buffer, stage by stage on its worker (%llu buffers in %llu streams; the clock read %.1f "
        "times a buffer, %.0f ns a read):\n",
        static_cast<unsigned long long>(buffers), static_cast<unsigned long long>(t.streams),
        static_cast<double>(t.clockReads) / perBuffer, 1000 * clockUs);
    std::printf("  %-44s %8s %9s %7s %12s\n", "stage", "calls", "wall us", "share", "less clock");
    double staged = 0, stagedLessClock = 0, ownLessClock = 0;
    for (int i = 0; i < stagecounters::STAGE_COUNT; ++i) {
        const auto stage = static_cast<stagecounters::Stage>(i);
        const double calls = static_cast<double>(t.laps[i]) / perBuffer;
        const double stageUs = us(t.ticks[i]);
        const double lessClock = std::max(0.0, stageUs - calls * clockUs);
        staged += stageUs;
        stagedLessClock += lessClock;
        if (stage == stagecounters::Stage::STOP_QUERY || stage == stagecounters::Stage::ENGINE)
            ownLessClock += lessClock;
        std::printf("  %-44s %8.2f %9.2f %6.1f%% %12.2f\n", StageTitle(stage), calls, stageUs, share(stageUs),
                    lessClock);
    }
    std::printf("  %-44s %8s %9.2f %6.1f%% %12.2f\n", "all of the worker's stages", "", staged, share(staged),
                stagedLessClock);
    std::printf("  %-44s %8s %9.2f %6.1f%%\n", "unaccounted: outside the worker's stages", "", wallUs - staged,
                share(wallUs - staged));
    std::printf("  %-44s %8s %9.2f %6.1f%%\n", "wall per buffer, as this process measured it", "", wallUs, 100.0);
    std::printf("  the module's own work besides the decoder (the stop position, the engine): %.2f us less the clock\n",
                ownLessClock);
    const double processCpuUs = 1e6 * figures.cpuSeconds / static_cast<double>(figures.buffers);
    const double workerCpuUs = static_cast<double>(t.workerCpu) / 10 / perBuffer;
    std::printf(
        "  CPU per buffer: the worker %.1f us (%llu threads, each read as it ended, in steps of a scheduler tick), "
        "the process %.1f us\n",
        workerCpuUs, static_cast<unsigned long long>(t.workerThreads), processCpuUs);
    if (alone.cpuSeconds >= 0)
        std::printf("  the decoder alone on the same blocks in this process: %.2f us wall a buffer\n",
                    1e6 * alone.wallSeconds / perBuffer);
    std::fflush(stdout);
}

// Builds a chain for file and plays it `plays` times; false with the reason printed.
// stages, when given, gets the decoding filter's stage totals after the last play.
bool Measure(const char* what, BenchGraph::Path path, const std::wstring& file, unsigned plays, PlayFigures& figures,
             StageReading* stages = nullptr) {
    BenchGraph graph;
    std::string error;
    HRESULT hr;
    {
        winsupport::Watchdog deadline("building the graph", std::chrono::milliseconds(BUILD_LIMIT));
        hr = graph.Build(path, file, error);
    }
    for (unsigned i = 0; SUCCEEDED(hr) && i < plays; ++i) {
        winsupport::Watchdog deadline("a playback", std::chrono::milliseconds(PLAY_LIMIT + STOP_MARGIN));
        hr = graph.PlayToEnd(PLAY_LIMIT, figures, error);
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "graph_bench: %s: %s\n", what, error.c_str());
        return false;
    }
    Print(what, figures);
    if (stages) stages->result = graph.StageTotals(stages->totals);
    return true;
}

bool Write(const char* what, bool (*write)(const std::wstring&, const Options&, std::string&), const std::wstring& path,
           const Options& options) {
    std::string error;
    winsupport::Watchdog deadline(what, std::chrono::milliseconds(PLAY_LIMIT));
    if (write(path, options, error)) return true;
    std::fprintf(stderr, "graph_bench: %s: %s\n", what, error.c_str());
    return false;
}

constexpr std::uint32_t RATE = 44100;
constexpr std::uint32_t FRAMES_PER_BLOCK = 28;

std::uint64_t Frames(const Options& options) { return std::uint64_t{RATE} * 60 * options.minutes; }

bool WriteAdpcm(const std::wstring& path, const Options& options, std::string& error) {
    const fixtures::HeaderParams params{.channels = 2,
                                        .samplesPerBlock = FRAMES_PER_BLOCK,
                                        .sampleRate = RATE,
                                        .blockCount = static_cast<std::uint32_t>(Frames(options) / FRAMES_PER_BLOCK)};
    return WriteSoundFile(path, params, error);
}

bool WriteWave(const std::wstring& path, const Options& options, std::string& error) {
    return WritePcmWave(path, 2, RATE, Frames(options), error);
}

int Run(const Options& options) {
    bool ok = true;
    if (!options.example.empty()) {
        PlayFigures example;
        char what[64];
        std::snprintf(what, sizeof what, "nalocodec.ax, the example, %u plays", options.examplePlays);
        ok = Measure(what, BenchGraph::Path::OurDecoder, options.example, options.examplePlays, example) && ok;
    }

    const std::wstring adpcm = options.work + L"\\nalo-bench.sew";
    const std::wstring wave = options.work + L"\\nalo-bench.wav";
    char length[32];
    std::snprintf(length, sizeof length, "%u min", options.minutes);
    PlayFigures ours, system;
    StageReading stages;
    bool compared = Write("writing the ADPCM file", WriteAdpcm, adpcm, options) &&
                    Measure((std::string("nalocodec.ax, ") + length + " of stereo ADPCM").c_str(),
                            BenchGraph::Path::OurDecoder, adpcm, 1, ours, &stages);
    if (compared) {
        const DecoderAlone alone = DecodeAlone(adpcm);
        PrintPerBuffer(ours, alone.cpuSeconds);
        PrintStages(ours, stages, alone);
    }
    DeleteFileW(adpcm.c_str());
    compared = compared && Write("writing the WAV file", WriteWave, wave, options) &&
               Measure((std::string("system WAVE parser, ") + length + " of PCM WAV").c_str(),
                       BenchGraph::Path::SystemWaveParser, wave, 1, system);
    DeleteFileW(wave.c_str());
    if (!compared) return 1;

    std::printf("nalocodec.ax against the system's PCM-WAV path, same length: %.1fx the speed, %.1fx less CPU\n",
                system.wallSeconds / ours.wallSeconds, system.cpuSeconds / ours.cpuSeconds);
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace graphbench

int wmain(int argc, wchar_t** argv) {
    graphbench::Options options;
    if (!graphbench::Parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: graph_bench --work DIR [--example FILE] [--example-plays N] [--minutes M]\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "graph_bench: cannot initialise COM\n");
        return 1;
    }
    const int result = graphbench::Run(options);
    CoUninitialize();
    return result;
}
