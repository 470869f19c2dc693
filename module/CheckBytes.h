// The file-type entry that lets the async file source recognise our files by their first
// bytes: "Media Type\{MEDIATYPE_Stream}\{subtype}" under HKEY_CLASSES_ROOT.
#pragma once

#include <windows.h>

// Adds the check-byte string as value "<index>" and the async file source as "Source Filter".
// S_FALSE when the key cannot be created or "Source Filter" cannot be stored; E_FAIL when a
// GUID cannot be turned into text.
HRESULT RegisterCheckBytes(REFGUID subtype, int index, const char* checkBytes);

// Deletes the subtype's key with its values. E_FAIL only when a GUID cannot be turned into text.
HRESULT UnregisterCheckBytes(REFGUID subtype);
