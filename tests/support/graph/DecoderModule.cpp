/*
 * Loads the module once per process and calls its DLL entry points by name, looking each one up at
 * the time of the call.
 */
#include "tests/support/graph/DecoderModule.h"

#include "filter/FilterGuids.h"
#include "tests/support/common/WindowsPath.h"

#ifndef NALO_MODULE_PATH
#error "NALO_MODULE_PATH must name the built module"
#endif

namespace graphtest {

namespace {

using ExportFunction = HRESULT(STDAPICALLTYPE*)();
using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

}  // namespace

DecoderModule& DecoderModule::Instance() {
    static DecoderModule module;
    return module;
}

DecoderModule::DecoderModule() : m_path(testsupport::WindowsPathOf(NALO_MODULE_PATH)) {
    m_module = LoadLibraryW(m_path.c_str());
}

HRESULT DecoderModule::CallExport(const char* name) const {
    // E_FAIL means the module did not load, E_NOTIMPL that it lacks the export; any other result
    // normally comes from the export itself.
    if (!m_module) return E_FAIL;
    auto function = reinterpret_cast<ExportFunction>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
    return function ? function() : E_NOTIMPL;
}

HRESULT DecoderModule::Register() const { return CallExport("DllRegisterServer"); }
HRESULT DecoderModule::Unregister() const { return CallExport("DllUnregisterServer"); }
// S_OK means the module has no live objects or locks left, S_FALSE that something still holds it.
HRESULT DecoderModule::CanUnloadNow() const { return CallExport("DllCanUnloadNow"); }

HRESULT DecoderModule::CreateFilter(ComPtr<IBaseFilter>& filter) const {
    if (!m_module) return E_FAIL;
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
    if (!getClassObject) return E_NOTIMPL;
    ComPtr<IClassFactory> factory;
    // The factory is only needed for this one creation; its reference ends with this function,
    // while the filter lives on through the caller's pointer.
    HRESULT hr = getClassObject(CLSID_NaloAudioCodec, IID_IClassFactory, factory.OutVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, IID_IBaseFilter, filter.OutVoid());
}

}  // namespace graphtest
