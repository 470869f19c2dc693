// The user's loop settings for the length of one test, written through the settings key
// helper; the key is removed again on destruction.
#pragma once

#include <optional>
#include <string>

namespace graphtest {

struct LoopSettings {
    std::optional<std::string> loopCount = std::nullopt;  // text of "LoopCount"; no value when unset
    std::optional<std::string> forceLoop = std::nullopt;  // text of "ForceLoop"
};

class ScopedLoopSettings {
public:
    // Starts from no key at all, then writes the values that are given.
    explicit ScopedLoopSettings(const LoopSettings& settings = {});
    ~ScopedLoopSettings();
    ScopedLoopSettings(const ScopedLoopSettings&) = delete;
    ScopedLoopSettings& operator=(const ScopedLoopSettings&) = delete;

    void Write(const char* name, const std::string& text);
    static void RemoveAll();
};

}  // namespace graphtest
