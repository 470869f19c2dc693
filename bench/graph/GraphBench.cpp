// The graph benchmark, under Wine: plays with no clock, into a null renderer of ours,
//   (a) the demo's example, a few times over, through the registered nalocodec.ax;
//   (b) an hour of stereo 44.1 kHz ADPCM at 28 frames a block through nalocodec.ax;
//   (c) the same length of 16-bit PCM WAV through the system's file source and WAVE parser;
// and prints the real-time factor and the CPU seconds per hour of audio of each, and how
// much faster (b) is than (c); for (b), each buffer's CPU and wall microseconds and the
// share of them that the block decoder alone takes on the same file, in this process.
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

#include "bench/graph/BenchFiles.h"
#include "bench/graph/BenchGraph.h"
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

double ThreadCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The CPU seconds the block decoder alone takes over the whole file, read into memory
// first, in runs of blocks about a buffer long; negative when the file cannot be read.
double DecoderAloneSeconds(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    sound::SoundDecoder decoder;
    if (file.size() < 64) return -1;
    const bool loaded = sound::RecogniseSoundFile(file.data()) == sound::SoundFileKind::BgmStream
                            ? decoder.LoadBgmStreamHeader(file.data())
                            : decoder.LoadSeWaveHeader(file.data());
    if (!loaded) return -1;
    const std::uint32_t blocksPerRun = decoder.descriptor.sampleRate / 4 / decoder.descriptor.samplesPerBlock + 1;
    std::vector<std::uint8_t> pcm(decoder.OutputBytes(blocksPerRun));
    const std::uint8_t* source = file.data() + decoder.descriptor.dataOffset;
    const std::uint8_t* end = file.data() + file.size();
    const double before = ThreadCpuSeconds();
    while (static_cast<std::size_t>(end - source) >= decoder.FileBytes(1)) {
        const std::uint32_t blocks =
            std::min<std::uint32_t>(blocksPerRun, static_cast<std::uint32_t>((end - source) / decoder.FileBytes(1)));
        decoder.DecodeBlocks(static_cast<std::int32_t>(blocks), source, pcm.data());
        source += decoder.FileBytes(blocks);
    }
    return ThreadCpuSeconds() - before;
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

// Builds a chain for file and plays it `plays` times; false with the reason printed.
bool Measure(const char* what, BenchGraph::Path path, const std::wstring& file, unsigned plays, PlayFigures& figures) {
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
    bool compared = Write("writing the ADPCM file", WriteAdpcm, adpcm, options) &&
                    Measure((std::string("nalocodec.ax, ") + length + " of stereo ADPCM").c_str(),
                            BenchGraph::Path::OurDecoder, adpcm, 1, ours);
    if (compared) PrintPerBuffer(ours, DecoderAloneSeconds(adpcm));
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
