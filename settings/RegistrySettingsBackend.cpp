/*
 * Carries out the settings steps with the ANSI registry calls. OpenKey and CreateKey obtain a
 * handle and pass it to a RegistryKey, which owns it and closes it on destruction. Failures come
 * back as null or false, without the system's error code. RemoveTree starts at the parent path, so
 * the Decoder key is deleted before the key that holds it.
 */
#include "settings/RegistrySettingsBackend.h"

#include <windows.h>

#include <cstring>

namespace settings {

namespace {

class RegistryKey : public SettingsKey {
public:
    explicit RegistryKey(HKEY key) : m_Key(key) {}
    ~RegistryKey() override { RegCloseKey(m_Key); }
    // Two copies would close the same handle twice.
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool QueryValue(const char* name, std::uint8_t* buffer, std::uint32_t& byteCount, StoredKind& kind) override {
        // The call may overwrite the size even when the buffer is too small, so it gets a copy and
        // byteCount changes only on success.
        DWORD size = byteCount;
        DWORD type = REG_NONE;
        if (RegQueryValueExA(m_Key, name, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return false;
        byteCount = size;
        // A 4-byte REG_BINARY value still counts as Text, since the type must match as well as the
        // size.
        kind = type == REG_DWORD && size == 4 ? StoredKind::Number : StoredKind::Text;
        return true;
    }

    bool SetText(const char* name, const char* text) override {
        const DWORD size = static_cast<DWORD>(std::strlen(text) + 1);
        return RegSetValueExA(m_Key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) == ERROR_SUCCESS;
    }

private:
    HKEY m_Key;
};

// RegDeleteKeyA removes only keys without subkeys, so children go first.
LONG DeleteKeyDeepestFirst(HKEY parent, const char* subKey) {
    HKEY key;
    if (RegOpenKeyA(parent, subKey, &key) == ERROR_SUCCESS) {
        // A key name has at most 255 characters, plus the NUL.
        char child[256];
        // Index 0 each time, since every pass deletes it; a child that stays ends the walk.
        while (RegEnumKeyA(key, 0, child, sizeof child) == ERROR_SUCCESS) {
            if (DeleteKeyDeepestFirst(key, child) != ERROR_SUCCESS) break;
        }
        RegCloseKey(key);
    }
    // If a child stayed, this fails too, and so the failure reaches the top level. A missing key
    // also ends here with an error.
    return RegDeleteKeyA(parent, subKey);
}

}  // namespace

std::unique_ptr<SettingsKey> RegistrySettingsBackend::OpenKey() {
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<RegistryKey>(key);
}

std::unique_ptr<SettingsKey> RegistrySettingsBackend::CreateKey() {
    HKEY key;
    if (RegCreateKeyA(HKEY_CURRENT_USER, SETTINGS_KEY_PATH, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<RegistryKey>(key);
}

bool RegistrySettingsBackend::RemoveTree() {
    return DeleteKeyDeepestFirst(HKEY_CURRENT_USER, SETTINGS_PARENT_PATH) == ERROR_SUCCESS;
}

SettingsBackend& DefaultSettingsBackend() {
    static RegistrySettingsBackend registry;
    return registry;
}

}  // namespace settings
