/*
 * Keeps named byte values in one map behind one mutex. OpenKey and CreateKey hand out Key objects
 * that hold only a reference to the backend, so a value set through one key is visible through the
 * others, and the backend must outlive them all. m_KeyExists is tracked apart from the values, so
 * a key can exist while empty. The mutex is not recursive: code holding it must not call another
 * locking method.
 */
#include "settings/MemorySettingsBackend.h"

#include <cstring>

namespace settings {

class MemorySettingsBackend::Key : public SettingsKey {
public:
    explicit Key(MemorySettingsBackend& owner) : m_Owner(owner) {}

    bool QueryValue(const char* name, std::uint8_t* buffer, std::uint32_t& byteCount, StoredKind& kind) override {
        const std::lock_guard<std::mutex> guard(m_Owner.m_Lock);
        const auto found = m_Owner.m_Values.find(name);
        // On failure byteCount and kind stay untouched. The text "42" takes 3 bytes with its NUL,
        // so a 2-byte buffer fails.
        if (found == m_Owner.m_Values.end() || found->second.bytes.size() > byteCount) return false;
        byteCount = static_cast<std::uint32_t>(found->second.bytes.size());
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (byteCount != 0) std::memcpy(buffer, found->second.bytes.data(), byteCount);
        kind = found->second.kind;
        return true;
    }

    bool SetText(const char* name, const char* text) override {
        const std::lock_guard<std::mutex> guard(m_Owner.m_Lock);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
        m_Owner.m_Values[name] = {{bytes, bytes + std::strlen(text) + 1}, StoredKind::Text};
        return true;
    }

private:
    MemorySettingsBackend& m_Owner;
};

std::unique_ptr<SettingsKey> MemorySettingsBackend::OpenKey() {
    const std::lock_guard<std::mutex> guard(m_Lock);
    if (!m_KeyExists) return nullptr;
    return std::make_unique<Key>(*this);
}

std::unique_ptr<SettingsKey> MemorySettingsBackend::CreateKey() {
    const std::lock_guard<std::mutex> guard(m_Lock);
    m_KeyExists = true;
    return std::make_unique<Key>(*this);
}

bool MemorySettingsBackend::RemoveTree() {
    const std::lock_guard<std::mutex> guard(m_Lock);
    // Read before it is cleared, so a second call in a row returns false.
    const bool existed = m_KeyExists;
    m_KeyExists = false;
    m_Values.clear();
    return existed;
}

bool MemorySettingsBackend::KeyExists() const {
    const std::lock_guard<std::mutex> guard(m_Lock);
    return m_KeyExists;
}

std::optional<std::vector<std::uint8_t>> MemorySettingsBackend::RawValue(const std::string& name) const {
    const std::lock_guard<std::mutex> guard(m_Lock);
    const auto found = m_Values.find(name);
    if (found == m_Values.end()) return std::nullopt;
    // Returns a copy, which stays valid after the lock is released and the map changes.
    return found->second.bytes;
}

void MemorySettingsBackend::PutRawValue(const std::string& name, std::vector<std::uint8_t> bytes, StoredKind kind) {
    const std::lock_guard<std::mutex> guard(m_Lock);
    m_KeyExists = true;
    m_Values[name] = {std::move(bytes), kind};
}

}  // namespace settings
