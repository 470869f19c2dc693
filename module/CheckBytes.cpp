/*
 * Writes and deletes the registry entry that ties a file's leading bytes to a stream subtype; both
 * functions build the key path through one helper, so removal reaches the key registration made.
 */
#include "CheckBytes.h"

#include <dshow.h>

#include <cstdio>
#include <string>

#include "module/RegistryText.h"

namespace {

std::string MediaTypeKeyName(const std::string& majorText, const std::string& subtypeText) {
    return "Media Type\\" + majorText + "\\" + subtypeText;
}

}  // namespace

HRESULT RegisterCheckBytes(REFGUID subtype, int index, const char* checkBytes) {
    const std::string subtypeText = GuidText(subtype);
    const std::string majorText = GuidText(MEDIATYPE_Stream);
    const std::string sourceText = GuidText(CLSID_AsyncReader);
    // Checked before the registry is touched, so a failed conversion leaves no partial entry.
    if (subtypeText.empty() || majorText.empty() || sourceText.empty()) return E_FAIL;

    HKEY key = nullptr;
    // Opens the key if it already exists, so patterns with different indexes gather under one
    // subtype.
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, MediaTypeKeyName(majorText, subtypeText).c_str(), &key) != ERROR_SUCCESS) {
        return S_FALSE;
    }
    // The longest int, -2147483648, needs 11 characters plus the terminator.
    char valueName[16];
    std::snprintf(valueName, sizeof valueName, "%d", index);
    SetStringValue(key, valueName, checkBytes);
    LONG sourceStored = SetStringValue(key, "Source Filter", sourceText);
    RegCloseKey(key);
    return sourceStored == ERROR_SUCCESS ? S_OK : S_FALSE;
}

HRESULT UnregisterCheckBytes(REFGUID subtype) {
    const std::string subtypeText = GuidText(subtype);
    const std::string majorText = GuidText(MEDIATYPE_Stream);
    if (subtypeText.empty() || majorText.empty()) return E_FAIL;
    // The key holds values only, so one deletion removes them all.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, MediaTypeKeyName(majorText, subtypeText).c_str());
    // The deletion's result is not consulted, so an absent key also gives S_OK.
    return S_OK;
}
