// What the page tests stand on: the page's module, a page site and an object of the test's
// own, the settings key helper, and a recorder of the module's registry writes.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/page/ImportHook.h"
#include "tests/support/registry/SettingsKey.h"

namespace pagetest {

// The module that holds the page's code and resources.
class PageModule {
public:
    static PageModule& Instance();
    HMODULE Handle() const { return m_module; }
    HRESULT CreatePage(IPropertyPage** page) const;

private:
    PageModule();
    HMODULE m_module = nullptr;
};

// A page site that counts its references and records the status changes it is told of.
class TestPageSite : public IPropertyPageSite {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_refs); }
    STDMETHODIMP OnStatusChange(DWORD) override;
    STDMETHODIMP GetLocaleID(LCID* locale) override;
    STDMETHODIMP GetPageContainer(IUnknown** container) override;
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

    long References() const { return m_refs; }
    int StatusChanges() const { return static_cast<int>(m_statusChanges.size()); }
    const std::vector<DWORD>& StatusFlags() const { return m_statusChanges; }
    // What the page reported dirty as, asked from within each status change, as a frame does.
    const std::vector<HRESULT>& DirtyWhenTold() const { return m_dirtyWhenTold; }
    void Watch(IPropertyPage* page) { m_page = page; }

private:
    long m_refs = 1;  // the test's own
    std::vector<DWORD> m_statusChanges;
    std::vector<HRESULT> m_dirtyWhenTold;
    IPropertyPage* m_page = nullptr;  // not counted
};

// The object a frame hands the page; the page is not meant to use it.
class TestObject : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_refs); }
    long References() const { return m_refs; }

private:
    long m_refs = 1;
};

using testsupport::RemoveSettingsKey;
using testsupport::SettingsKeyExists;
using testsupport::StoredText;
using testsupport::StoreText;

struct RecordedWrite {
    std::string name;
    std::string text;  // the stored bytes, up to the first NUL
    bool operator==(const RecordedWrite&) const = default;
};

// Records, in order, the registry values that the page's module sets while it lives.
class WriteRecorder {
public:
    explicit WriteRecorder(HMODULE module);
    ~WriteRecorder();
    WriteRecorder(const WriteRecorder&) = delete;
    WriteRecorder& operator=(const WriteRecorder&) = delete;

    bool Installed() const { return m_narrow.Installed() || m_wide.Installed(); }
    const std::vector<RecordedWrite>& Writes() const { return m_writes; }

private:
    static LSTATUS WINAPI RecordNarrow(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD);
    static LSTATUS WINAPI RecordWide(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
    static WriteRecorder* s_active;

    std::vector<RecordedWrite> m_writes;
    ScopedImportHook m_narrow;
    ScopedImportHook m_wide;
};

}  // namespace pagetest
