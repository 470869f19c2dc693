// The settings key in the registry: HKEY_CURRENT_USER "Software\NaloCodec\Decoder",
// each value a REG_SZ holding decimal text. Windows only.
#pragma once

#include "settings/SettingsBackend.h"

namespace settings {

inline constexpr const char* SETTINGS_PARENT_PATH = "Software\\NaloCodec";
inline constexpr const char* SETTINGS_KEY_PATH = "Software\\NaloCodec\\Decoder";

class RegistrySettingsBackend : public SettingsBackend {
public:
    std::unique_ptr<SettingsKey> OpenKey() override;
    std::unique_ptr<SettingsKey> CreateKey() override;
    bool RemoveTree() override;
};

}  // namespace settings
