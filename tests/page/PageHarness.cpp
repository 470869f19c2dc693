#include "tests/page/PageHarness.h"

#include <cstring>

#include "page/PageGuid.h"
#include "tests/support/common/WindowsPath.h"

#ifndef NALO_MODULE_PATH
#error "NALO_MODULE_PATH must name the module that holds the page"
#endif

namespace pagetest {

namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// Stops at the first NUL or at length, whichever comes first, and cuts each unit to one char, so
// it suits ASCII text only.
std::string Narrow(const WCHAR* text, size_t length) {
    std::string narrow;
    for (size_t i = 0; i < length && text[i] != L'\0'; ++i) narrow += static_cast<char>(text[i]);
    return narrow;
}

}  // namespace

// ---- the page's module

// The process keeps the module until it exits, so no page can outlive its code.
PageModule::PageModule() : m_module(LoadLibraryW(testsupport::WindowsPathOf(NALO_MODULE_PATH).c_str())) {}

// *page is null on each early return: E_FAIL when the module did not load, E_NOTIMPL when it lacks
// the export, or the failure code of DllGetClassObject.
HRESULT PageModule::CreatePage(IPropertyPage** page) const {
    *page = nullptr;
    if (!m_module) return E_FAIL;
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
    if (!getClassObject) return E_NOTIMPL;
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(CLSID_NaloSoundDecoderProp, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(page));
    factory->Release();
    return hr;
}

PageModule& PageModule::Instance() {
    static PageModule module;
    return module;
}

// ---- site and object

STDMETHODIMP TestPageSite::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
        *ppv = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP TestPageSite::OnStatusChange(DWORD flags) {
    m_statusChanges.push_back(flags);
    if (m_page) m_dirtyWhenTold.push_back(m_page->IsPageDirty());
    return S_OK;
}

STDMETHODIMP TestPageSite::GetLocaleID(LCID* locale) {
    if (!locale) return E_POINTER;
    *locale = MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), SORT_DEFAULT);
    return S_OK;
}

STDMETHODIMP TestPageSite::GetPageContainer(IUnknown** container) {
    if (container) *container = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP TestObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
        *ppv = this;
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// ---- the write recorder

WriteRecorder* WriteRecorder::s_active = nullptr;

// Members are built first, so the hooks are in place before s_active is set; a write in between
// goes through unrecorded. The callbacks get no context argument and find the recorder through
// this one static, so only one recorder may live at a time.
WriteRecorder::WriteRecorder(HMODULE module)
    : m_narrow(module, "RegSetValueExA", reinterpret_cast<void*>(&RecordNarrow)),
      m_wide(module, "RegSetValueExW", reinterpret_cast<void*>(&RecordWide)) {
    s_active = this;
}

// Cleared before the member hooks are undone, so a late call finds no recorder and goes straight
// to the registry function.
WriteRecorder::~WriteRecorder() { s_active = nullptr; }

LSTATUS WINAPI WriteRecorder::RecordNarrow(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                           DWORD size) {
    WriteRecorder* self = s_active;
    if (self) {
        std::string text(reinterpret_cast<const char*>(data), size);
        self->m_writes.push_back({name ? name : "", text.substr(0, text.find('\0'))});
    }
    using Function = LSTATUS(WINAPI*)(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD);
    auto original =
        reinterpret_cast<Function>(self ? self->m_narrow.Original() : reinterpret_cast<void*>(&RegSetValueExA));
    return original(key, name, reserved, type, data, size);
}

LSTATUS WINAPI WriteRecorder::RecordWide(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                         DWORD size) {
    WriteRecorder* self = s_active;
    if (self) {
        std::wstring wideName = name ? name : L"";
        self->m_writes.push_back({Narrow(wideName.c_str(), wideName.size()),
                                  Narrow(reinterpret_cast<const WCHAR*>(data), size / sizeof(WCHAR))});
    }
    using Function = LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
    auto original =
        reinterpret_cast<Function>(self ? self->m_wide.Original() : reinterpret_cast<void*>(&RegSetValueExW));
    return original(key, name, reserved, type, data, size);
}

}  // namespace pagetest
