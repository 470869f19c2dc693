// Shows the decoder's property pages in the system's own property frame, the way a graph
// tool does, for a screenshot: registers the module, creates the filter, asks it for its
// pages and opens the frame. Prints the frame's screen rectangle once it is up, and closes
// the frame after the given number of milliseconds (default 8000).
//   show_page_frame.exe [hold-ms]
#include <windows.h>
#include <dshow.h>
#include <olectl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "filter/FilterGuids.h"
#include "page/PageGuid.h"
#include "tests/support/common/WindowsPath.h"

#ifndef NALO_MODULE_PATH
#error "NALO_MODULE_PATH must name the module that holds the page"
#endif

namespace {

constexpr UINT_PTR REPORT_AFTER_MS = 1500;

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM found) {
    if (!IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

HWND FrameWindow() {
    HWND frame = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindVisibleWindow, reinterpret_cast<LPARAM>(&frame));
    return frame;
}

void CALLBACK ReportFrame(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    RECT rect{};
    if (HWND frame = FrameWindow()) GetWindowRect(frame, &rect);
    std::printf("frame %ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    std::fflush(stdout);
}

void CALLBACK CloseFrame(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (HWND frame = FrameWindow()) PostMessageW(frame, WM_CLOSE, 0, 0);
}

// A module without the filter still names its page; the frame then shows it for a plain object.
class LoneObject : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = riid == IID_IUnknown ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

}  // namespace

int main(int argc, char** argv) {
    const UINT holdMs = argc > 1 ? static_cast<UINT>(std::atoi(argv[1])) : 8000;
    if (FAILED(OleInitialize(nullptr))) return 1;

    HMODULE module = LoadLibraryW(testsupport::WindowsPathOf(NALO_MODULE_PATH).c_str());
    auto registerServer = module ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                                       reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")))
                                 : nullptr;
    if (!registerServer || FAILED(registerServer())) {
        std::fprintf(stderr, "cannot register %s\n", NALO_MODULE_PATH);
        return 1;
    }

    IUnknown* object = nullptr;
    CAUUID pages{};
    LoneObject lone;
    CLSID lonePage = CLSID_NaloSoundDecoderProp;
    ISpecifyPropertyPages* specify = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_NaloAudioCodec, nullptr, CLSCTX_INPROC_SERVER, IID_ISpecifyPropertyPages,
                                   reinterpret_cast<void**>(&specify))) &&
        SUCCEEDED(specify->GetPages(&pages))) {
        object = specify;
        std::fprintf(stderr, "pages of the filter: %lu\n", pages.cElems);
    } else {
        object = &lone;
        pages.cElems = 1;
        pages.pElems = &lonePage;
        std::fprintf(stderr, "no filter in the module; showing its page alone\n");
    }

    SetTimer(nullptr, 0, REPORT_AFTER_MS, ReportFrame);
    SetTimer(nullptr, 0, holdMs, CloseFrame);
    HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, L"Nalo Audio Decoder", 1, &object, pages.cElems, pages.pElems,
                                        LOCALE_USER_DEFAULT, 0, nullptr);
    if (specify) {
        CoTaskMemFree(pages.pElems);
        specify->Release();
    }
    OleUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}
