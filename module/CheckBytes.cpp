#include "CheckBytes.h"

#include <dshow.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int GUID_TEXT_CHARS = 78;

// A GUID's registry text in 8-bit characters; empty when it cannot be formatted.
std::string GuidText(REFGUID guid) {
    WCHAR wide[GUID_TEXT_CHARS] = {};
    int length = StringFromGUID2(guid, wide, GUID_TEXT_CHARS);
    if (length <= 0) return {};
    // The text is braces, digits and dashes only.
    return std::string(wide, wide + length - 1);
}

std::string MediaTypeKeyName(const std::string& majorText, const std::string& subtypeText) {
    return "Media Type\\" + majorText + "\\" + subtypeText;
}

LONG SetString(HKEY key, const char* valueName, const std::string& text) {
    return RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

}  // namespace

HRESULT RegisterCheckBytes(REFGUID subtype, int index, const char* checkBytes) {
    const std::string subtypeText = GuidText(subtype);
    const std::string majorText = GuidText(MEDIATYPE_Stream);
    const std::string sourceText = GuidText(CLSID_AsyncReader);
    if (subtypeText.empty() || majorText.empty() || sourceText.empty()) return E_FAIL;

    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, MediaTypeKeyName(majorText, subtypeText).c_str(), &key) != ERROR_SUCCESS) {
        return S_FALSE;
    }
    char valueName[16];
    std::snprintf(valueName, sizeof valueName, "%d", index);
    SetString(key, valueName, checkBytes);
    LONG sourceStored = SetString(key, "Source Filter", sourceText);
    RegCloseKey(key);
    return sourceStored == ERROR_SUCCESS ? S_OK : S_FALSE;
}

HRESULT UnregisterCheckBytes(REFGUID subtype) {
    const std::string subtypeText = GuidText(subtype);
    const std::string majorText = GuidText(MEDIATYPE_Stream);
    if (subtypeText.empty() || majorText.empty()) return E_FAIL;
    // The key holds values only, so one deletion removes them all.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, MediaTypeKeyName(majorText, subtypeText).c_str());
    return S_OK;
}
