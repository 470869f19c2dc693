// The machine PATH as a list of folders: adding our folder to it and taking it out again,
// touching no other entry. Portable, so that every case is tested natively; nalopath.cpp
// does the registry and the broadcast around it.
#pragma once

#include <string>
#include <string_view>

namespace nalo::installer {

// Whether two folder names (already without quotes and trailing backslashes) name the same
// folder. Windows compares them ignoring case, as its file system does.
using SameFolderName = bool (*)(std::wstring_view, std::wstring_view);

// The portable comparison: ignores the case of ASCII letters only. The Windows program passes
// the system's own ordinal comparison, which folds every letter.
bool SameFolderNameAscii(std::wstring_view a, std::wstring_view b);

// Whether a PATH entry names `folder`: quotes around it and trailing backslashes do not count.
bool NamesFolder(std::wstring_view entry, std::wstring_view folder, SameFolderName same);

struct PathEdit {
    std::wstring path;     // PATH afterwards
    bool changed = false;  // whether it differs from PATH before
};

// `path` with `folder` appended as its last entry, or `path` as it is when some entry already
// names the folder. A folder holding ';' goes in quotes, as cmd reads such an entry.
// Removing it again gives back `path` exactly, empty entries and a final ';' included.
PathEdit AddFolderToPath(std::wstring_view path, std::wstring_view folder, SameFolderName same);

// `path` without every entry that names `folder` (each with the ';' before it, or after it
// when it is the first); every other entry, empty ones included, stays as it was.
PathEdit RemoveFolderFromPath(std::wstring_view path, std::wstring_view folder, SameFolderName same);

}  // namespace nalo::installer
