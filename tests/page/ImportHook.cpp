/*
 * Patches a loaded module's import address table in memory. The constructor walks the PE headers
 * to the import descriptors, compares the by-name imports with the wanted function and swaps the
 * matching slots, keeping their addresses and the previous pointer. The destructor writes that
 * pointer back, so the module must stay loaded while the hook lives.
 */
#include "tests/page/ImportHook.h"

#include <cstring>

namespace {

void WriteSlot(void** slot, void* value) {
    DWORD oldProtect = 0;
    // Import slots may sit on read-only pages, so the write needs the protection lifted for a
    // moment.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &oldProtect);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, oldProtect, &oldProtect);
}

}  // namespace

ScopedImportHook::ScopedImportHook(HMODULE module, const char* function, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        if (descriptor->OriginalFirstThunk == 0) continue;
        // The two arrays run in parallel: an entry names the import in one and holds its resolved
        // address in the other.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
            if (m_slotCount == MAX_SLOTS) return;
            void** slot = reinterpret_cast<void**>(&addresses->u1.Function);
            m_original = *slot;
            m_slots[m_slotCount++] = slot;
            WriteSlot(slot, replacement);
        }
    }
}

ScopedImportHook::~ScopedImportHook() {
    for (int i = 0; i < m_slotCount; ++i) WriteSlot(m_slots[i], m_original);
}
