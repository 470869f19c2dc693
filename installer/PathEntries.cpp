#include "PathEntries.h"

#include <vector>

namespace nalo::installer {
namespace {

wchar_t FoldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// The folder an entry or an argument names: without surrounding quotes or trailing
// backslashes ("C:\Tools\" and C:\Tools are one folder).
std::wstring_view BareFolder(std::wstring_view entry) {
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
    while (!entry.empty() && entry.back() == L'\\') entry.remove_suffix(1);
    return entry;
}

// PATH's entries as they stand, empty ones included; a ';' inside quotes separates nothing.
std::vector<std::wstring_view> SplitEntries(std::wstring_view path) {
    std::vector<std::wstring_view> entries;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == L'"') quoted = !quoted;
        if (path[i] == L';' && !quoted) {
            entries.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    entries.push_back(path.substr(start));
    return entries;
}

}  // namespace

bool SameFolderNameAscii(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

bool NamesFolder(std::wstring_view entry, std::wstring_view folder, SameFolderName same) {
    std::wstring_view bare = BareFolder(entry);
    return !bare.empty() && same(bare, BareFolder(folder));
}

PathEdit AddFolderToPath(std::wstring_view path, std::wstring_view folder, SameFolderName same) {
    for (std::wstring_view entry : SplitEntries(path)) {
        if (NamesFolder(entry, folder, same)) return {std::wstring(path), false};
    }
    std::wstring bare(BareFolder(folder));
    std::wstring entry = bare.find(L';') == std::wstring::npos ? bare : L"\"" + bare + L"\"";
    // Always a separator of our own, even after a final ';', so that removing our entry with
    // the ';' before it gives back PATH exactly.
    std::wstring result(path);
    if (!result.empty()) result += L';';
    result += entry;
    return {std::move(result), true};
}

PathEdit RemoveFolderFromPath(std::wstring_view path, std::wstring_view folder, SameFolderName same) {
    std::wstring result;
    bool first = true;
    bool changed = false;
    for (std::wstring_view entry : SplitEntries(path)) {
        if (NamesFolder(entry, folder, same)) {
            changed = true;
            continue;
        }
        if (!first) result += L';';
        result += entry;
        first = false;
    }
    if (!changed) return {std::wstring(path), false};
    return {std::move(result), true};
}

}  // namespace nalo::installer
