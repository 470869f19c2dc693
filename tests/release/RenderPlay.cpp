// renderplay: plays a file as a media player does, with IGraphBuilder::RenderFile into the
// system's audio renderer in real time, and says which nalocodec.ax the graph loaded.
//
//   renderplay FILE
//
// Prints "module: <path>" and "played: <milliseconds>" and exits 0 when the graph went through
// our decoder and reached its end; otherwise says why on stderr and exits 1.
#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <string>

#include "filter/FilterGuids.h"
#include "tests/support/common/ComPtr.h"

namespace {

using testsupport::ComPtr;

// Beyond the stream's own duration, for the graph to start and to drain.
constexpr LONGLONG SLACK_MS = 30000;
constexpr long EVENT_POLL_MS = 100;

// Wine maps the host's root directory to drive Z:.
std::wstring WindowsPath(const wchar_t* path) {
    std::wstring result;
    if (path[0] == L'/') result = L"Z:";
    for (const wchar_t* c = path; *c; ++c) result += (*c == L'/') ? L'\\' : *c;
    return result;
}

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "renderplay: %s (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

bool HasOurDecoder(IGraphBuilder* graph) {
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Out()))) return false;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Out(), nullptr) == S_OK) {
        CLSID clsid = GUID_NULL;
        if (SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_NaloAudioCodec) return true;
    }
    return false;
}

// Waits for EC_COMPLETE until the deadline; an early E_ABORT from an empty queue is no end.
HRESULT WaitForComplete(IMediaEvent* events, ULONGLONG deadline) {
    while (GetTickCount64() < deadline) {
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        if (FAILED(events->GetEvent(&code, &param1, &param2, EVENT_POLL_MS))) continue;
        events->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE) return S_OK;
        if (code == EC_ERRORABORT || code == EC_USERABORT) return static_cast<HRESULT>(param1);
    }
    return VFW_E_TIMEOUT;
}

int Play(const std::wstring& path) {
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.OutVoid());
    if (FAILED(hr)) return Fail("cannot create a filter graph", hr);
    if (FAILED(hr = graph->RenderFile(path.c_str(), nullptr))) return Fail("RenderFile failed", hr);
    if (!HasOurDecoder(graph.Get())) return Fail("the graph does not go through Nalo Audio Decoder", E_FAIL);

    const HMODULE module = GetModuleHandleW(L"nalocodec.ax");
    WCHAR modulePath[MAX_PATH] = L"?";
    if (module) GetModuleFileNameW(module, modulePath, MAX_PATH);
    std::printf("module: %ls\n", modulePath);

    auto seeking = graph.As<IMediaSeeking>(IID_IMediaSeeking);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    if (!seeking || !control || !events) return Fail("the graph lacks a control interface", E_NOINTERFACE);
    LONGLONG duration = 0;
    if (FAILED(hr = seeking->GetDuration(&duration))) return Fail("the graph reports no duration", hr);

    const ULONGLONG began = GetTickCount64();
    if (FAILED(hr = control->Run())) return Fail("Run failed", hr);
    hr = WaitForComplete(events.Get(), began + static_cast<ULONGLONG>(duration / 10000 + SLACK_MS));
    const ULONGLONG played = GetTickCount64() - began;
    control->Stop();
    if (FAILED(hr)) return Fail("the stream did not reach its end", hr);
    std::printf("played: %llu ms of a %lld ms stream\n", played, static_cast<long long>(duration / 10000));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: renderplay FILE\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("cannot initialise COM", E_FAIL);
    const int result = Play(WindowsPath(argv[1]));
    CoUninitialize();
    return result;
}
