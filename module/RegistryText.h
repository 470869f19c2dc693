// Registry text for the module's own registration steps: GUIDs as StringFromGUID2 writes
// them, in 8-bit characters, and 8-bit string values stored with their NUL.
#pragma once

#include <windows.h>

#include <string>

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; empty when the GUID cannot be formatted.
std::string GuidText(REFGUID guid);

// Stores text as a REG_SZ value, its terminating NUL counted.
LONG SetStringValue(HKEY key, const char* valueName, const std::string& text);
