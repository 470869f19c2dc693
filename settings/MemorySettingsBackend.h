// The settings key kept in memory: the store away from Windows, and a stand-in for tests.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "settings/SettingsBackend.h"

namespace settings {

class MemorySettingsBackend : public SettingsBackend {
public:
    std::unique_ptr<SettingsKey> OpenKey() override;
    std::unique_ptr<SettingsKey> CreateKey() override;
    bool RemoveTree() override;

    // Whether the "Decoder" key exists.
    bool KeyExists() const;
    // The stored bytes of a value, as a reader would get them; nullopt when missing.
    std::optional<std::vector<std::uint8_t>> RawValue(const std::string& name) const;
    // Stores arbitrary bytes under name, creating the key: values of any type or length.
    void PutRawValue(const std::string& name, std::vector<std::uint8_t> bytes, StoredKind kind = StoredKind::Text);

private:
    class Key;

    mutable std::mutex m_Lock;
    bool m_KeyExists = false;
    struct Value {
        std::vector<std::uint8_t> bytes;
        StoredKind kind = StoredKind::Text;
    };
    std::map<std::string, Value> m_Values;
};

}  // namespace settings
