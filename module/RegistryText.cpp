/*
 * Turns GUIDs into 8-bit text and writes 8-bit strings as REG_SZ values for the registration code.
 */
#include "module/RegistryText.h"

#include <objbase.h>

namespace {

constexpr int GUID_TEXT_CHARS = 78;

}  // namespace

std::string GuidText(REFGUID guid) {
    WCHAR wide[GUID_TEXT_CHARS] = {};
    // The returned length counts the NUL: 39 for a GUID, of which the 38 before it are kept.
    int length = StringFromGUID2(guid, wide, GUID_TEXT_CHARS);
    if (length <= 0) return {};
    // The text is braces, digits and dashes only.
    return std::string(wide, wide + length - 1);
}

LONG SetStringValue(HKEY key, const char* valueName, const std::string& text) {
    return RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}
