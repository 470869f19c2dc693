// The decoder module under test: loaded into the test process, registered for the
// length of one test, and asked for its filter through its own class factory.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "tests/support/common/ComPtr.h"

namespace graphtest {

using testsupport::ComPtr;

class DecoderModule {
public:
    // Loads the module on first use; the process keeps it until it exits, so no object
    // of it can outlive its code.
    static DecoderModule& Instance();

    const std::wstring& Path() const { return m_path; }
    bool Loaded() const { return m_module != nullptr; }

    HRESULT Register() const;
    HRESULT Unregister() const;
    HRESULT CanUnloadNow() const;

    // A new filter straight from the module's DllGetClassObject, without the registry.
    HRESULT CreateFilter(ComPtr<IBaseFilter>& filter) const;

private:
    DecoderModule();
    HRESULT CallExport(const char* name) const;

    std::wstring m_path;
    HMODULE m_module = nullptr;
};

// Registers the module on construction and unregisters it on destruction (which also
// removes the user's loop settings).
class ScopedRegistration {
public:
    ScopedRegistration() : m_result(DecoderModule::Instance().Register()) {}
    ~ScopedRegistration() { DecoderModule::Instance().Unregister(); }
    ScopedRegistration(const ScopedRegistration&) = delete;
    ScopedRegistration& operator=(const ScopedRegistration&) = delete;

    HRESULT Result() const { return m_result; }

private:
    HRESULT m_result;
};

}  // namespace graphtest
