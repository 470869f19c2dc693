/*
 * Writes or removes a module's COM registration in two layers: class keys under HKEY_CLASSES_ROOT
 * for each g_Templates entry, and filter mapper entries for those that carry a filter record.
 * Registering resolves the module path, writes the class keys, then updates the mapper;
 * unregistering runs the two layers in the opposite order. Between layers the first failure stops
 * the work, while the mapper pass itself goes through all its entries and reports its first error.
 */
#include "AMovieDllRegisterServer2.h"

#include <dshow.h>

#include <string>
#include <vector>

#include "dshowbase/CFactoryTemplate.h"
#include "dshowbase/DllEntry.h"

namespace {

std::wstring ClassKeyName(REFCLSID clsid) {
    // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

HRESULT ModulePath(std::wstring* path) {
    std::vector<WCHAR> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(g_hInst, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
        // On truncation the call returns the full buffer size, so only a strictly smaller length
        // proves that the whole path fitted.
        if (length < buffer.size()) {
            path->assign(buffer.data(), length);
            return S_OK;
        }
        // Doubling from 260 reaches 33280 after seven steps; if even that is too small, the loop
        // gives up.
        if (buffer.size() >= 32768) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        buffer.resize(buffer.size() * 2);
    }
}

LONG SetString(HKEY key, const WCHAR* valueName, const std::wstring& text) {
    // The size is in bytes and includes the terminator: "Both" is stored as 10 bytes.
    return RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

HRESULT WriteClassKeys(const CFactoryTemplate& entry, const std::wstring& modulePath) {
    HKEY classKey = nullptr;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKeyName(*entry.m_ClsID).c_str(), 0, nullptr, 0, KEY_WRITE,
                                 nullptr, &classKey, nullptr);
    if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    // A null value name sets the key's default value. From here on the first error skips the
    // remaining writes but still reaches the closing of both keys.
    error = SetString(classKey, nullptr, entry.m_Name);

    HKEY serverKey = nullptr;
    if (error == ERROR_SUCCESS) {
        error = RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &serverKey, nullptr);
    }
    if (error == ERROR_SUCCESS) error = SetString(serverKey, nullptr, modulePath);
    // Intelligent connect creates filters on the graph's multithreaded thread.
    if (error == ERROR_SUCCESS) error = SetString(serverKey, L"ThreadingModel", L"Both");

    if (serverKey) RegCloseKey(serverKey);
    RegCloseKey(classKey);
    return HRESULT_FROM_WIN32(error);
}

// Deletes a key with everything below it; also where the registry has no tree deletion.
LONG DeleteKeyTree(HKEY parent, const WCHAR* name) {
    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(parent, name, 0, KEY_READ | KEY_WRITE, &key);
    if (error != ERROR_SUCCESS) return error;
    WCHAR child[256];
    for (;;) {
        // The call overwrites length with the size of the name it found, so it has to be set
        // afresh on each round.
        DWORD length = 256;
        // Always the first child: deleting shifts the indices down.
        if (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        error = DeleteKeyTree(key, child);
        if (error != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    // RegDeleteKeyW refuses a key that still has subkeys, so a failure further down leaves this
    // key in place and is passed up.
    return error == ERROR_SUCCESS ? RegDeleteKeyW(parent, name) : error;
}

HRESULT DeleteClassKeys(const CFactoryTemplate& entry) {
    LONG error = DeleteKeyTree(HKEY_CLASSES_ROOT, ClassKeyName(*entry.m_ClsID).c_str());
    // A key that is already gone counts as success, so unregistering can be repeated.
    return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(error);
}

// The mapper's version-1 data for one filter record: each pin as the record gives it, its
// name included, which the version-2 form has no place for. The vectors own what the record
// points at.
struct MapperRecord {
    std::vector<REGPINTYPES> types;
    std::vector<REGFILTERPINS> pins;
    REGFILTER2 filter{};

    explicit MapperRecord(const AMOVIESETUP_FILTER& setup) {
        // All types are collected before any pin points at them, because a growing vector may move
        // its elements. With pins of 2 and 1 types, the second pass points the pins at types[0]
        // and types[2].
        for (UINT p = 0; p < setup.nPins; ++p) {
            const AMOVIESETUP_PIN& pin = setup.lpPin[p];
            for (UINT t = 0; t < pin.nMediaTypes; ++t) {
                types.push_back({pin.lpMediaType[t].clsMajorType, pin.lpMediaType[t].clsMinorType});
            }
        }
        const REGPINTYPES* nextTypes = types.data();
        for (UINT p = 0; p < setup.nPins; ++p) {
            const AMOVIESETUP_PIN& pin = setup.lpPin[p];
            REGFILTERPINS entry{};
            entry.strName = const_cast<LPWSTR>(pin.strName);  // the mapper only reads it
            entry.bRendered = pin.bRendered;
            entry.bOutput = pin.bOutput;
            entry.bZero = pin.bZero;
            entry.bMany = pin.bMany;
            entry.clsConnectsToFilter = pin.clsConnectsToFilter;
            entry.strConnectsToPin = pin.strConnectsToPin;
            entry.nMediaTypes = pin.nMediaTypes;
            entry.lpMediaType = nextTypes;
            nextTypes += pin.nMediaTypes;
            pins.push_back(entry);
        }
        filter.dwVersion = 1;
        filter.dwMerit = setup.dwMerit;
        filter.cPins = static_cast<ULONG>(pins.size());
        // Taken only after the last push_back, for the same reason. The record must stay alive
        // while the mapper reads filter.
        filter.rgPins = pins.data();
    }
};

// The mapper's answer for a filter it does not hold counts as removed.
bool IsRemoved(HRESULT hr) {
    return SUCCEEDED(hr) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

HRESULT UpdateFilterMapper(BOOL bRegister) {
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) return hr;

    HRESULT result = S_OK;
    for (int i = 0; i < g_cTemplates; ++i) {
        const AMOVIESETUP_FILTER* setup = g_Templates[i].m_pAMovieSetup_Filter;
        if (!setup) continue;
        // Done in both modes: when registering, it clears an earlier entry first, and its result
        // is ignored since there may be none.
        HRESULT removed = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup->clsID);
        if (bRegister) {
            MapperRecord record(*setup);
            hr = mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                        &record.filter);
        } else {
            hr = IsRemoved(removed) ? S_OK : removed;
        }
        // Keeps the first failure but carries on, so one bad entry doesn't hold back the others.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    mapper->Release();
    return result;
}

}  // namespace

HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
    std::wstring modulePath;
    // The path is found before anything is written, so a failure here leaves the registry
    // untouched.
    HRESULT hr = bRegister ? ModulePath(&modulePath) : S_OK;
    if (FAILED(hr)) return hr;

    // Hosts such as regsvr32 may call without COM; whatever we start here we end here.
    HRESULT hrCoInit = CoInitialize(nullptr);

    if (bRegister) {
        for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) hr = WriteClassKeys(g_Templates[i], modulePath);
        if (SUCCEEDED(hr)) hr = UpdateFilterMapper(TRUE);
    } else {
        // If the mapper fails, the class keys stay, and the whole removal can be tried again.
        hr = UpdateFilterMapper(FALSE);
        for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) hr = DeleteClassKeys(g_Templates[i]);
    }

    // S_FALSE, for a thread that already had COM, counts as success and needs its matching call
    // too. RPC_E_CHANGED_MODE means COM runs here in another mode: it can be used, but isn't ours
    // to end.
    if (SUCCEEDED(hrCoInit)) CoUninitialize();
    return hr;
}
