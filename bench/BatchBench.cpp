// Many files on all cores: nalodec decodes a folder of synthesised stereo ADPCM files to
// WAV with -j 1 up to -j <cores>, on tmpfs and on the disk of the build directory, in
// alternating rounds, each figure from its best round (a shared machine's noise only ever
// slows a round down). Prints throughput, its ratio against one file's throughput times
// the workers, and the peak resident memory against the workers and against the number
// of files (4 and 16 files per core). For comparison at the most workers: the outputs
// already there and replaced (-y), and the same files through as many separate one-file
// processes at once (xargs -P; its peak is that of the largest process). Checks nothing
// but that every run succeeds and that the outputs of the busiest runs equal a file
// decoded alone.
//
// Columns: n is the workers (-j, or processes at once); "vs one x n" the throughput over
// n times that of one file decoded alone, "vs -j1 x n" over n times that of the same
// files with -j 1; busy the processor time over the wall time, the cores kept busy on
// average, and "vs one x busy" the throughput over busy times one file's: how well the
// cores the run got were used, whatever other programs held; MB/s counts the WAV bytes
// written (10^6 bytes).
//
//   batch_bench [--seconds S] [--rounds N] [--jobs J,J,...] [--disk DIR] [--tmpfs DIR]
//   (defaults: 60 s per file, best of 5, 1 2 4 ... and the core count, DIR in the build
//   directory, /dev/shm)
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned RATE = 44100;
constexpr unsigned FEW_FILES_PER_CORE = 4;
constexpr unsigned MANY_FILES_PER_CORE = 16;
constexpr double TARGET_SCALING = 0.7;
constexpr double MEMORY_GROWTH_ALLOWED = 0.10;
// One file alone takes milliseconds: a few runs in each round make its best less of a lottery.
constexpr int ALONE_RUNS_PER_ROUND = 5;

struct Options {
    unsigned seconds = 60;
    int rounds = 5;
    std::vector<unsigned> jobs;  // always holds 1, sorted
    std::string disk = NALO_BATCH_DISK_DIR;
    std::string tmpfs = "/dev/shm";

    unsigned MostJobs() const { return jobs.back(); }
};

// A directory the files are made in and decoded in, removed at the end.
struct Place {
    std::string name;
    fs::path root;
    std::vector<std::string> inputs;  // MANY_FILES_PER_CORE per core

    fs::path Outputs() const { return root / "out"; }
    std::string Log() const { return (root / "nalodec.log").string(); }
    std::string Report() const { return (root / "figures.txt").string(); }
    std::string InputList() const { return (root / "inputs.txt").string(); }
};

enum class Way {
    Alone,      // one file, -o
    Batch,      // many files, --output-dir, -j
    Replacing,  // the same over the outputs of an earlier run, -y
    Processes,  // one process for each file, jobs of them at once
};

struct Case {
    const Place* place;
    Way way;
    std::size_t files;
    unsigned jobs;
    double bestWall = 1e30;
    double cpuAtBest = 0;
    std::uint64_t peakKiB = 0;
};

// Ctrl-C ends the runs but not before the places are removed: their files can fill tmpfs.
volatile std::sig_atomic_t g_Interrupted = 0;
extern "C" void RememberInterrupt(int) { g_Interrupted = 1; }

unsigned CoreCount() { return std::max(1u, std::thread::hardware_concurrency()); }

std::vector<unsigned> ParseJobs(const std::string& text) {
    std::vector<unsigned> jobs;
    std::istringstream list(text);
    for (std::string item; std::getline(list, item, ',');) {
        const int value = std::atoi(item.c_str());
        if (value < 1 || value > 1024)
            throw std::runtime_error("--jobs takes numbers from 1 to 1024, not '" + item + "'");
        jobs.push_back(static_cast<unsigned>(value));
    }
    return jobs;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc) throw std::runtime_error(option + " needs a value");
        const std::string value = argv[i + 1];
        if (option == "--seconds") options.seconds = static_cast<unsigned>(std::atoi(value.c_str()));
        else if (option == "--rounds") options.rounds = std::atoi(value.c_str());
        else if (option == "--jobs") options.jobs = ParseJobs(value);
        else if (option == "--disk") options.disk = value;
        else if (option == "--tmpfs") options.tmpfs = value;
        else throw std::runtime_error("unknown option " + option);
    }
    if (options.seconds < 1 || options.seconds > 3600 || options.rounds < 1)
        throw std::runtime_error("--seconds is 1 to 3600, --rounds at least 1");
    if (options.jobs.empty()) {
        for (unsigned j = 2; j < CoreCount(); j *= 2) options.jobs.push_back(j);
        options.jobs.push_back(CoreCount());
    }
    // One worker is what the others are measured against.
    options.jobs.push_back(1);
    std::sort(options.jobs.begin(), options.jobs.end());
    options.jobs.erase(std::unique(options.jobs.begin(), options.jobs.end()), options.jobs.end());
    return options;
}

std::string FirstLineWith(const char* path, const std::string& key) {
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (line.rfind(key, 0) == 0) return line.substr(std::min(line.size(), line.find(':') + 2));
    return "?";
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

bool OnTmpfs(const fs::path& path) {
    struct statfs status {};
    return statfs(path.c_str(), &status) == 0 && status.f_type == TMPFS_MAGIC;
}

// Writes the previous run's dirty pages out, so that one run's writeback does not fall
// into the next one's time.
void SyncFileSystem(const fs::path& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    syncfs(descriptor);
    close(descriptor);
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The run of arguments, which must succeed; its messages go to log.
bench::ChildRun MustSucceed(const std::vector<std::string>& arguments, const std::string& log,
                            const std::string& report) {
    const bench::ChildRun run = bench::RunChild(arguments, log, report);
    if (run.exitStatus == 0) return run;
    throw std::runtime_error(arguments[0] + " " + arguments[1] + " failed:\n" + ReadWhole(log));
}

std::vector<std::string> DecodeArguments(const Case& c) {
    const Place& place = *c.place;
    const std::string outputs = place.Outputs().string();
    const auto firstInputs = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), place.inputs.begin(),
                         place.inputs.begin() + static_cast<std::ptrdiff_t>(c.files));
        return arguments;
    };
    switch (c.way) {
        case Way::Alone: return {NALODEC_PATH, "decode", place.inputs.front(), "-o", outputs + "/one.wav", "-j", "1"};
        case Way::Batch:
            return firstInputs({NALODEC_PATH, "decode", "--output-dir", outputs, "-j", std::to_string(c.jobs)});
        case Way::Replacing:
            return firstInputs({NALODEC_PATH, "decode", "--output-dir", outputs, "-j", std::to_string(c.jobs), "-y"});
        case Way::Processes:
            return {"/usr/bin/xargs",
                    "-a",
                    place.InputList(),
                    "-P",
                    std::to_string(c.jobs),
                    "-n",
                    "1",
                    NALODEC_PATH,
                    "decode",
                    "--output-dir",
                    outputs,
                    "-j",
                    "1"};
    }
    return {};
}

// Every output of a batch run holds the bytes of the same input decoded alone.
void CheckOutputs(const Case& c, const std::string& reference) {
    for (std::size_t i = 0; i < c.files; ++i) {
        const fs::path output = c.place->Outputs() / fs::path(c.place->inputs[i]).filename().replace_extension(".wav");
        if (ReadWhole(output) != reference)
            throw std::runtime_error(output.string() + " differs from the file decoded alone");
    }
}

void RunOnce(Case& c, bool check, const std::string& reference) {
    if (g_Interrupted) throw std::runtime_error("interrupted");
    const Place& place = *c.place;
    fs::remove_all(place.Outputs());
    fs::create_directories(place.Outputs());
    if (c.way == Way::Replacing)
        MustSucceed(DecodeArguments({&place, Way::Batch, c.files, c.jobs}), place.Log(), place.Report());
    SyncFileSystem(place.root);
    const bench::ChildRun run = MustSucceed(DecodeArguments(c), place.Log(), place.Report());
    if (run.wallSeconds < c.bestWall) {
        c.bestWall = run.wallSeconds;
        c.cpuAtBest = run.cpuSeconds;
    }
    c.peakKiB = std::max(c.peakKiB, run.peakKiB);
    if (check) CheckOutputs(c, reference);
}

// The piece on the disk, its copies in each place, and the WAV of one of them decoded alone.
std::string MakeInputs(const Options& options, std::vector<Place>& places, unsigned cores) {
    const fs::path work = places.front().root;
    const std::string wav = (work / "piece.wav").string();
    const std::string sew = (work / "piece.sew").string();
    const std::string log = (work / "make.log").string();
    const std::string report = (work / "figures.txt").string();
    MustSucceed({NALOSYNTH_PATH, wav, std::to_string(options.seconds), std::to_string(RATE)}, log, report);
    MustSucceed({NALODEC_PATH, "encode", wav, "-o", sew, "-y"}, log, report);
    for (Place& place : places) {
        fs::create_directories(place.root / "in");
        std::ofstream list(place.InputList());
        for (unsigned i = 0; i < MANY_FILES_PER_CORE * cores; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%04u.sew", i + 1);
            const fs::path input = place.root / "in" / name;
            fs::copy_file(sew, input, fs::copy_options::overwrite_existing);
            place.inputs.push_back(input.string());
            if (i < FEW_FILES_PER_CORE * cores) list << input.string() << "\n";
        }
    }
    const fs::path reference = work / "reference.wav";
    MustSucceed({NALODEC_PATH, "decode", sew, "-o", reference.string(), "-y"}, log, report);
    return ReadWhole(reference);
}

const char* Verdict(bool met) { return met ? "met" : "NOT met"; }

const char* WayName(Way way) {
    switch (way) {
        case Way::Alone: return "alone";
        case Way::Batch: return "-j";
        case Way::Replacing: return "-j -y";
        case Way::Processes: return "procs";
    }
    return "?";
}

const Case& Find(const std::vector<Case>& cases, const Place& place, Way way, std::size_t files, unsigned jobs) {
    for (const Case& c : cases)
        if (c.place == &place && c.way == way && c.files == files && c.jobs == jobs) return c;
    throw std::logic_error("no such case");
}

double Throughput(const Case& c, const Options& options) {
    return static_cast<double>(c.files * options.seconds) / c.bestWall;
}

void PrintTable(const std::vector<Case>& cases, const std::vector<Place>& places, const Options& options,
                std::size_t wavBytes) {
    std::printf("\n%-6s %-6s %6s %4s %9s %10s %8s %11s %11s %6s %14s %8s\n", "place", "how", "files", "n", "wall s",
                "audio s/s", "MB/s", "vs one x n", "vs -j1 x n", "busy", "vs one x busy", "peak MB");
    const std::size_t few = FEW_FILES_PER_CORE * CoreCount();
    for (const Place& place : places) {
        const double alone = Throughput(Find(cases, place, Way::Alone, 1, 1), options);
        const double serial = Throughput(Find(cases, place, Way::Batch, few, 1), options);
        for (const Case& c : cases) {
            if (c.place != &place) continue;
            const double throughput = Throughput(c, options);
            std::printf("%-6s %-6s %6zu %4u %9.4f %10.0f %8.0f %11.2f ", place.name.c_str(), WayName(c.way), c.files,
                        c.jobs, c.bestWall, throughput, static_cast<double>(c.files * wavBytes) / 1e6 / c.bestWall,
                        throughput / (alone * c.jobs));
            if (c.files == few) std::printf("%11.2f ", throughput / (serial * c.jobs));
            else std::printf("%11s ", "");
            const double busy = c.cpuAtBest / c.bestWall;
            std::printf("%6.1f %14.2f %8.1f\n", busy, throughput / (alone * busy),
                        static_cast<double>(c.peakKiB) / 1024);
        }
    }
}

void PrintTargets(const std::vector<Case>& cases, const std::vector<Place>& places, const Options& options) {
    const std::size_t few = FEW_FILES_PER_CORE * CoreCount();
    const std::size_t many = MANY_FILES_PER_CORE * CoreCount();
    const unsigned most = options.MostJobs();
    std::printf("\ntargets:\n");
    for (const Place& place : places) {
        const double alone = Throughput(Find(cases, place, Way::Alone, 1, 1), options);
        const double ratio = Throughput(Find(cases, place, Way::Batch, few, most), options) / (alone * most);
        std::printf("  %-6s %zu files at -j %u: %.3f x one file's throughput x %u (target %.1f): %s\n",
                    place.name.c_str(), few, most, ratio, most, TARGET_SCALING, Verdict(ratio >= TARGET_SCALING));
    }
    for (const Place& place : places) {
        for (const unsigned jobs : {1u, most}) {
            const auto fewPeak = static_cast<double>(Find(cases, place, Way::Batch, few, jobs).peakKiB);
            const auto manyPeak = static_cast<double>(Find(cases, place, Way::Batch, many, jobs).peakKiB);
            std::printf(
                "  %-6s peak memory at -j %u: %.1f MB for %zu files, %.1f MB for %zu (target: at most %.0f%% "
                "more): %s\n",
                place.name.c_str(), jobs, fewPeak / 1024, few, manyPeak / 1024, many, 100 * MEMORY_GROWTH_ALLOWED,
                Verdict(manyPeak <= fewPeak * (1 + MEMORY_GROWTH_ALLOWED)));
        }
    }
}

std::vector<Case> AllCases(const std::vector<Place>& places, const Options& options) {
    const std::size_t few = FEW_FILES_PER_CORE * CoreCount();
    const std::size_t many = MANY_FILES_PER_CORE * CoreCount();
    const unsigned most = options.MostJobs();
    std::vector<Case> cases;
    for (const Place& place : places) {
        cases.push_back({&place, Way::Alone, 1, 1});
        for (const unsigned jobs : options.jobs) cases.push_back({&place, Way::Batch, few, jobs});
        cases.push_back({&place, Way::Replacing, few, most});
        cases.push_back({&place, Way::Processes, few, most});
        cases.push_back({&place, Way::Batch, many, 1});
        cases.push_back({&place, Way::Batch, many, most});
    }
    return cases;
}

// Removes the places' directories however the benchmark ends.
struct PlacesRemoved {
    std::vector<Place>& places;
    ~PlacesRemoved() {
        for (const Place& place : places) {
            std::error_code ignored;
            fs::remove_all(place.root, ignored);
        }
    }
};

int Run(const Options& options) {
    const unsigned cores = CoreCount();
    std::printf("machine: %u cores, %s, %s MHz; load average %s\n", cores,
                FirstLineWith("/proc/cpuinfo", "model name").c_str(), FirstLineWith("/proc/cpuinfo", "cpu MHz").c_str(),
                LoadAverage().c_str());
    std::printf("files: %u s of stereo %u Hz ADPCM each, %u and %u per core; best of %d rounds\n", options.seconds,
                RATE, FEW_FILES_PER_CORE, MANY_FILES_PER_CORE, options.rounds);

    const std::string suffix = "nalo-batch-bench-" + std::to_string(getpid());
    std::vector<Place> places{{"disk", fs::path(options.disk) / suffix, {}}};
    if (OnTmpfs(options.disk)) std::printf("note: %s is on tmpfs, not on a disk\n", options.disk.c_str());
    if (OnTmpfs(options.tmpfs)) places.push_back({"tmpfs", fs::path(options.tmpfs) / suffix, {}});
    else std::printf("note: %s is not tmpfs; the tmpfs runs are left out\n", options.tmpfs.c_str());
    const PlacesRemoved removed{places};
    for (const Place& place : places) fs::create_directories(place.root);
    const std::string reference = MakeInputs(options, places, cores);

    std::vector<Case> cases = AllCases(places, options);
    for (int round = 0; round < options.rounds; ++round) {
        for (Case& c : cases) {
            const bool check = round == 0 && c.way != Way::Alone && c.jobs == options.MostJobs();
            for (int i = 0; i < (c.way == Way::Alone ? ALONE_RUNS_PER_ROUND : 1); ++i) RunOnce(c, check, reference);
        }
    }
    for (const Place& place : places) fs::remove_all(place.Outputs());

    PrintTable(cases, places, options, reference.size());
    PrintTargets(cases, places, options);
    std::printf("\nload average at the end: %s\n", LoadAverage().c_str());
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "batch_bench: %s\n", error.what());
        std::fprintf(stderr,
                     "usage: batch_bench [--seconds S] [--rounds N] [--jobs J,J,...] [--disk DIR] [--tmpfs DIR]\n");
        return EXIT_FAILURE;
    }
    std::signal(SIGINT, RememberInterrupt);
    std::signal(SIGTERM, RememberInterrupt);
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "batch_bench: %s\n", error.what());
        return EXIT_FAILURE;
    }
}
