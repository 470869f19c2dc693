// The two loop settings, "ForceLoop" and "LoopCount", read and written as decimal text.
// Nothing is cached: every call opens the key, handles one value and closes it again.
#pragma once

#include <cstdint>

#include "settings/LoopSettings.h"
#include "settings/SettingsBackend.h"

namespace settings {

inline constexpr const char* FORCE_LOOP_NAME = "ForceLoop";
inline constexpr const char* LOOP_COUNT_NAME = "LoopCount";

// Bytes asked for when a value is read; a longer value reads as the default.
inline constexpr std::uint32_t SETTING_READ_BYTES = 256;

// The value's number; def when the key or the value is missing or unreadable.
// A value that holds no number reads as 0.
std::int32_t ReadSetting(const char* name, std::int32_t def);

// True when the key could be opened or created, whether or not the value was stored.
bool WriteSetting(const char* name, std::int32_t value);

bool GetForceLoop();
bool SetForceLoop(std::uint8_t flag);
std::int32_t GetLoopCount();
bool SetLoopCount(std::int32_t count);

// Both settings as they stand: "LoopCount" read first, then "ForceLoop".
LoopSettings ReadLoopSettings();

// True when "Software\NaloCodec" was removed, false also when it was missing.
bool RemoveSettings();

// Directs the calls above to backend; null goes back to DefaultSettingsBackend().
void UseSettingsBackend(SettingsBackend* backend);

}  // namespace settings
