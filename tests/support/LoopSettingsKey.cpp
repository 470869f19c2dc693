/*
 * Puts loop settings into the current user's registry for the lifetime of one object. Construction
 * clears the keys first, so a setting left unset is absent rather than inherited, and destruction
 * clears them again.
 */
#include "tests/support/LoopSettingsKey.h"

#include <windows.h>

namespace graphtest {

namespace {
constexpr const char* DECODER_KEY = "Software\\NaloCodec\\Decoder";
constexpr const char* PARENT_KEY = "Software\\NaloCodec";
}  // namespace

ScopedLoopSettings::ScopedLoopSettings(const LoopSettings& settings) {
    RemoveAll();
    if (settings.loopCount) Write("LoopCount", *settings.loopCount);
    if (settings.forceLoop) Write("ForceLoop", *settings.forceLoop);
}

ScopedLoopSettings::~ScopedLoopSettings() { RemoveAll(); }

void ScopedLoopSettings::Write(const char* name, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, DECODER_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The size of a REG_SZ value includes the terminating null, so a one-character text is stored
    // as 2 bytes.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

void ScopedLoopSettings::RemoveAll() {
    // Child before parent, since RegDeleteKeyA does not remove a key that still has subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, DECODER_KEY);
    RegDeleteKeyA(HKEY_CURRENT_USER, PARENT_KEY);
}

}  // namespace graphtest
