/*
 * Writes and removes one registry key per file extension, pointing it at the system's async file
 * source and a given stream subtype. Registration and removal walk the same extension list and
 * build key paths with the same helper, so removal looks exactly where registration wrote. Removal
 * reads the stored subtype back first and deletes the key only on a match.
 */
#include "module/FileExtensions.h"

#include <dshow.h>

#include <string>

#include "module/RegistryText.h"

namespace {

std::string ExtensionKeyName(const char* extension) { return std::string("Media Type\\Extensions\\") + extension; }

// The entry's "Subtype" text, or empty when the key or the value is missing.
std::string StoredSubtype(const std::string& keyName) {
    char text[80] = {};
    // GUID text takes 39 bytes with its NUL, so it fits; a value too long for the buffer makes the
    // read fail and counts as empty.
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_CLASSES_ROOT, keyName.c_str(), "Subtype", RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return text;
}

}  // namespace

HRESULT RegisterFileExtensions(REFGUID subtype) {
    const std::string sourceText = GuidText(CLSID_AsyncReader);
    const std::string majorText = GuidText(MEDIATYPE_Stream);
    const std::string subtypeText = GuidText(subtype);
    if (sourceText.empty() || majorText.empty() || subtypeText.empty()) return E_FAIL;

    for (const char* extension : NALO_FILE_EXTENSIONS) {
        HKEY key = nullptr;
        LONG result = RegCreateKeyA(HKEY_CLASSES_ROOT, ExtensionKeyName(extension).c_str(), &key);
        if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
        const LONG stored[] = {SetStringValue(key, "Source Filter", sourceText),
                               SetStringValue(key, "Media Type", majorText),
                               SetStringValue(key, "Subtype", subtypeText)};
        // The key is closed before the three results are examined, so an early return on a failed
        // write leaks no handle.
        RegCloseKey(key);
        for (LONG each : stored) {
            if (each != ERROR_SUCCESS) return HRESULT_FROM_WIN32(each);
        }
    }
    return S_OK;
}

HRESULT UnregisterFileExtensions(REFGUID subtype) {
    const std::string subtypeText = GuidText(subtype);
    // Without this check an empty text would equal the empty result for a missing "Subtype", and
    // such entries would be deleted.
    if (subtypeText.empty()) return E_FAIL;
    for (const char* extension : NALO_FILE_EXTENSIONS) {
        const std::string keyName = ExtensionKeyName(extension);
        // GUID text compares case-blind: another tool may have written lower-case digits.
        if (_stricmp(StoredSubtype(keyName).c_str(), subtypeText.c_str()) == 0) {
            RegDeleteKeyA(HKEY_CLASSES_ROOT, keyName.c_str());
        }
    }
    return S_OK;
}
