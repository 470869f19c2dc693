// File-extension entries, "Media Type\Extensions\<.ext>" under HKEY_CLASSES_ROOT: players
// that look a file up by its extension find the system's file source and our stream subtype
// there without the file's first bytes.
#pragma once

#include <windows.h>

// The extensions of SeWave and BGMStream files.
inline constexpr const char* const NALO_FILE_EXTENSIONS[] = {".sew", ".bgm"};

// Writes "Source Filter" (the async file source), "Media Type" (the stream major type) and
// "Subtype" for every extension. S_OK, E_FAIL when a GUID cannot be turned into text, or the
// registry's failure as an HRESULT.
HRESULT RegisterFileExtensions(REFGUID subtype);

// Deletes each extension's entry whose "Subtype" is ours; another program's entry stays.
// E_FAIL only when a GUID cannot be turned into text.
HRESULT UnregisterFileExtensions(REFGUID subtype);
