// Redirects one imported function of a loaded module for the life of the object, so a test
// can watch the calls that module makes into the system.
#pragma once

#include <windows.h>

class ScopedImportHook {
public:
    // Replaces every import of `function` (from any DLL) in `module` with `replacement`.
    ScopedImportHook(HMODULE module, const char* function, void* replacement);
    ~ScopedImportHook();
    ScopedImportHook(const ScopedImportHook&) = delete;
    ScopedImportHook& operator=(const ScopedImportHook&) = delete;

    bool Installed() const { return m_slotCount > 0; }
    // The function the module called before the hook; null when it does not import it.
    void* Original() const { return m_original; }

private:
    static constexpr int MAX_SLOTS = 4;
    void** m_slots[MAX_SLOTS] = {};
    int m_slotCount = 0;
    void* m_original = nullptr;
};
