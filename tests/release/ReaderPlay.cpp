// readerplay: reads a file to its end as a Media Foundation application does, through the
// source reader the resolver makes for it, and says which nalocodec.ax the process loaded.
//
//   readerplay FILE
//
// Prints "module: <path>" and "bytes: <PCM bytes read>" and exits 0 when the whole stream
// was read; 1 with a message on stderr otherwise. Every wait is bounded by the reader's own
// end: a hang is ended by the calling script's timeout.
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <cstdio>

namespace {

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "readerplay: %s (0x%08lx)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

int Read(const wchar_t* path) {
    IMFSourceReader* reader = nullptr;
    HRESULT hr = MFCreateSourceReaderFromURL(path, nullptr, &reader);
    if (FAILED(hr)) return Fail("the source reader cannot open the file", hr);
    unsigned long long bytes = 0;
    for (;;) {
        DWORD flags = 0;
        LONGLONG time = 0;
        IMFSample* sample = nullptr;
        hr = reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, &time, &sample);
        if (FAILED(hr)) break;
        if (sample) {
            DWORD length = 0;
            sample->GetTotalLength(&length);
            bytes += length;
            sample->Release();
        }
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) break;
    }
    reader->Release();
    if (FAILED(hr)) return Fail("a read failed", hr);

    const HMODULE module = GetModuleHandleW(L"nalocodec.ax");
    WCHAR modulePath[MAX_PATH] = L"?";
    if (module) GetModuleFileNameW(module, modulePath, MAX_PATH);
    std::printf("module: %ls\nbytes: %llu\n", modulePath, bytes);
    return bytes > 0 ? 0 : Fail("no PCM was read", E_FAIL);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: readerplay FILE\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("CoInitializeEx", E_FAIL);
    HRESULT hr = MFStartup(MF_VERSION, MFSTARTUP_FULL);
    if (FAILED(hr)) return Fail("MFStartup", hr);
    const int result = Read(argv[1]);
    MFShutdown();
    CoUninitialize();
    return result;
}
