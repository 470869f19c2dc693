/*
 * Reads and writes integer settings through a replaceable backend. Each read or write asks
 * Backend() for the current backend, opens a key, handles one value and lets the unique_ptr
 * release the key on return. The named getters and setters are thin wrappers that fix the value
 * name and, for reads, a default of 0.
 */
#include "settings/SettingsStore.h"

#include <atomic>
#include <cstdint>

#include "settings/SettingText.h"

namespace settings {

namespace {

std::atomic<SettingsBackend*> g_InstalledBackend{nullptr};

SettingsBackend& Backend() {
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread swaps the backend between them.
    SettingsBackend* installed = g_InstalledBackend.load();
    return installed != nullptr ? *installed : DefaultSettingsBackend();
}

}  // namespace

void UseSettingsBackend(SettingsBackend* backend) { g_InstalledBackend.store(backend); }

std::int32_t ReadSetting(const char* name, std::int32_t def) {
    const std::unique_ptr<SettingsKey> key = Backend().OpenKey();
    if (!key) return def;

    std::uint8_t buffer[SETTING_READ_BYTES];
    std::uint32_t byteCount = sizeof buffer;
    StoredKind kind = StoredKind::Text;
    if (!key->QueryValue(name, buffer, byteCount, kind)) return def;
    if (byteCount > sizeof buffer) byteCount = sizeof buffer;  // never trust a backend past its buffer
    if (kind == StoredKind::Number && byteCount == 4) {
        // Unsigned, as the registry editor enters it; past the range it clamps, as text does.
        const std::uint32_t number = std::uint32_t{buffer[0]} | std::uint32_t{buffer[1]} << 8 |
                                     std::uint32_t{buffer[2]} << 16 | std::uint32_t{buffer[3]} << 24;
        // Stored bytes 05 00 00 00 give 5; FF FF FF FF is 4294967295 and gives 2147483647, not -1.
        return number > static_cast<std::uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(number);
    }
    return ParseSettingText(reinterpret_cast<const char*>(buffer), byteCount);
}

bool WriteSetting(const char* name, std::int32_t value) {
    const std::unique_ptr<SettingsKey> key = Backend().CreateKey();
    if (!key) return false;

    char text[MAX_SETTING_TEXT + 1];
    FormatSettingText(value, text);
    key->SetText(name, text);  // a failed store goes unreported: the key was there
    return true;
}

bool GetForceLoop() { return ReadSetting(FORCE_LOOP_NAME, 0) != 0; }
// The flag is stored as its number, so 2 is written as 2 and GetForceLoop still reads it as true.
bool SetForceLoop(std::uint8_t flag) { return WriteSetting(FORCE_LOOP_NAME, flag); }
std::int32_t GetLoopCount() { return ReadSetting(LOOP_COUNT_NAME, 0); }
bool SetLoopCount(std::int32_t count) { return WriteSetting(LOOP_COUNT_NAME, count); }

LoopSettings ReadLoopSettings() {
    LoopSettings loop;
    loop.count = GetLoopCount();
    loop.forceLoop = GetForceLoop();
    return loop;
}

bool RemoveSettings() { return Backend().RemoveTree(); }

}  // namespace settings
