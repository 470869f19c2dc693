// naloplay: plays a SeWave or BGMStream file through the registered nalocodec.ax in a filter
// graph of the system's own and writes what the decoder delivers into a WAV file.
//
//   naloplay FILE OUT.wav [--limit SECONDS]
//
// Paths may be Windows paths or, under Wine, host paths starting with '/'.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "sound/MediaTime.h"
#include "naloplay/GraphPlayer.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr DWORD DEFAULT_LIMIT_SECONDS = 120;

void Usage() {
    std::fprintf(stderr,
                 "usage: naloplay FILE OUT.wav [--limit SECONDS]\n"
                 "  plays FILE through the registered Nalo Audio Decoder into OUT.wav, as fast as it can;\n"
                 "  --limit is how long the playback may take (default %lu s)\n",
                 static_cast<unsigned long>(DEFAULT_LIMIT_SECONDS));
}

// Wine maps the host's root directory to drive Z:.
std::wstring WindowsPath(const wchar_t* path) {
    std::wstring result;
    if (path[0] == L'/') result = L"Z:";
    for (const wchar_t* c = path; *c; ++c) result += (*c == L'/') ? L'\\' : *c;
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 5) {
        Usage();
        return EXIT_USAGE;
    }
    DWORD limitSeconds = DEFAULT_LIMIT_SECONDS;
    if (argc == 5) {
        wchar_t* end = nullptr;
        const unsigned long seconds = std::wcstoul(argv[4], &end, 10);
        if (std::wcscmp(argv[3], L"--limit") != 0 || !end || *end || seconds == 0 || seconds > 86400) {
            Usage();
            return EXIT_USAGE;
        }
        limitSeconds = static_cast<DWORD>(seconds);
    }
    const std::wstring input = WindowsPath(argv[1]);
    const std::wstring output = WindowsPath(argv[2]);

    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "naloplay: cannot initialise COM\n");
        return EXIT_FAILED;
    }
    naloplay::PlayReport report;
    std::string error;
    const HRESULT hr = naloplay::PlayToWav(input, output, limitSeconds * 1000, report, error);
    CoUninitialize();
    if (FAILED(hr)) {
        std::fprintf(stderr, "naloplay: %ls: %s\n", argv[1], error.c_str());
        return EXIT_FAILED;
    }

    const double audioSeconds = static_cast<double>(report.duration) / sound::MEDIA_UNITS_PER_SECOND;
    std::printf("played %ls through \"%ls\" in a filter graph\n", argv[1], report.decoderName.c_str());
    std::printf("  format:   %u channel(s), %lu Hz, %u-bit PCM\n", report.format.nChannels,
                static_cast<unsigned long>(report.format.nSamplesPerSec), report.format.wBitsPerSample);
    std::printf("  duration: %.3f s (%lld units of 100 ns), as the decoder reports it\n", audioSeconds,
                static_cast<long long>(report.duration));
    std::printf("  buffers:  %llu, %llu bytes of PCM, in %.2f s\n", static_cast<unsigned long long>(report.buffers),
                static_cast<unsigned long long>(report.dataBytes), report.seconds);
    std::printf("  written:  %ls\n", argv[2]);
    return 0;
}
