/*
 * Clears, checks, writes and reads the settings through the 8-bit registry calls. Removal starts
 * at the parent key, while the other functions work on the key below it.
 */
#include "tests/support/registry/SettingsKey.h"

#include <windows.h>

namespace testsupport {

namespace {
constexpr const char* PARENT_KEY = "Software\\NaloCodec";
constexpr const char* DECODER_KEY = "Software\\NaloCodec\\Decoder";
}  // namespace

void RemoveSettingsKey() { RegDeleteTreeA(HKEY_CURRENT_USER, PARENT_KEY); }

bool SettingsKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, DECODER_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void StoreText(const char* name, const std::string& text) {
    RegSetKeyValueA(HKEY_CURRENT_USER, DECODER_KEY, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

std::optional<std::string> StoredText(const char* name) {
    char data[512] = {};
    // One byte is held back from a zeroed array, so the text ends in a zero whatever was stored. A
    // value over 511 bytes gives nullopt.
    DWORD size = sizeof data - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, DECODER_KEY, name, RRF_RT_ANY | RRF_NOEXPAND, nullptr, data, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::string(data);
}

}  // namespace testsupport
