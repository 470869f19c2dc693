// Where the loop settings live: the per-user key "Software\NaloCodec\Decoder". The store
// only ever opens that key, handles one value and closes it again; a backend supplies
// those few steps (the registry on Windows, memory elsewhere or in tests).
#pragma once

#include <cstdint>
#include <memory>

namespace settings {

// How a value is stored: as text (decimal digits, as the store writes them), or as a
// 32-bit little-endian number (what the registry editor offers for a number, REG_DWORD).
enum class StoredKind { Text, Number };

// One open handle on the "Decoder" key; closed when destroyed.
class SettingsKey {
public:
    virtual ~SettingsKey() = default;

    // Copies the value's raw bytes, whatever its type, into buffer, and says how it is
    // stored (any type but a 4-byte number counts as text). byteCount holds the buffer's size
    // on entry and the number of bytes copied on return. False when the value is missing,
    // longer than the buffer, or cannot be read.
    virtual bool QueryValue(const char* name, std::uint8_t* buffer, std::uint32_t& byteCount, StoredKind& kind) = 0;

    // Stores text as a string value, its terminating NUL counted. True when stored.
    virtual bool SetText(const char* name, const char* text) = 0;
};

class SettingsBackend {
public:
    // Opens the key without creating anything; null when it is missing or cannot be opened.
    virtual std::unique_ptr<SettingsKey> OpenKey() = 0;

    // Opens the key, creating the missing keys along its path; null on failure.
    virtual std::unique_ptr<SettingsKey> CreateKey() = 0;

    // Removes "Software\NaloCodec" with everything below it, deepest first. True when that
    // key itself was removed; false when it was missing or could not be removed.
    virtual bool RemoveTree() = 0;

protected:
    ~SettingsBackend() = default;
};

// The platform's own store: the registry on Windows, a process-wide memory store elsewhere.
SettingsBackend& DefaultSettingsBackend();

}  // namespace settings
