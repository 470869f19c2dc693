// nalopath add|remove DIR: puts DIR into the machine PATH or takes it out again, for
// install.cmd and uninstall.cmd. Editing PATH in cmd itself is unsafe (its string handling
// mangles some names, and setx cuts PATH at 1,024 characters), so this program does it: it
// reads the value keeping its type, edits it with PathEntries, writes it back only when it
// changed and tells the running programs. One line says what it did; a failure exits non-zero.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "installer/PathEntries.h"

namespace {

using nalo::installer::PathEdit;

// The machine environment. It lies under HKLM\SYSTEM, which the 64-bit registry redirector
// leaves alone (it redirects parts of HKLM\SOFTWARE only), so the 32-bit build reads and
// writes the same value as the 64-bit one and needs no KEY_WOW64_64KEY.
constexpr wchar_t kEnvironmentKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr wchar_t kPathValue[] = L"Path";

// One line on standard output: to a console as text of its own, to a pipe or file in the
// console's code page, as cmd's own echo lines are.
void Say(const std::wstring& line) {
    const std::wstring text = line + L"\r\n";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    UINT codePage = GetConsoleOutputCP();
    if (codePage == 0) codePage = GetOEMCP();
    const int size =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return;
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Folder names compare as the file system compares them: every letter ignoring case.
bool SameFolderNameOrdinal(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The value as stored and its type (REG_EXPAND_SZ stays REG_EXPAND_SZ: entries such as
// %SystemRoot%\system32 keep their variables). A missing value reads as an empty PATH.
LSTATUS ReadPath(HKEY key, std::wstring& path, DWORD& type) {
    DWORD bytes = 0;
    LSTATUS status = RegQueryValueExW(key, kPathValue, nullptr, &type, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) {
        path.clear();
        type = REG_EXPAND_SZ;
        return ERROR_SUCCESS;
    }
    // The value may grow between the two calls: ask again for the size it has then.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        path.assign(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(path.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key, kPathValue, nullptr, &type, reinterpret_cast<BYTE*>(path.data()), &bytes);
        if (status == ERROR_SUCCESS) break;
    }
    if (status != ERROR_SUCCESS) return status;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    path.resize(bytes / sizeof(wchar_t));
    while (!path.empty() && path.back() == L'\0') path.pop_back();
    return ERROR_SUCCESS;
}

LSTATUS WritePath(HKEY key, const std::wstring& path, DWORD type) {
    const DWORD bytes = static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, kPathValue, 0, type, reinterpret_cast<const BYTE*>(path.c_str()), bytes);
}

// Tells the running programs (Explorer above all, which starts new Command Prompts) that the
// environment changed. A program that does not answer within the timeout is skipped: the
// value is written already, and it reads it at the next login.
void BroadcastEnvironmentChange() {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG,
                        2000, &result);
}

std::wstring SystemMessage(LSTATUS status) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(status);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return message;
}

int Fail(LSTATUS status, const std::wstring& quoted) {
    if (status == ERROR_ACCESS_DENIED) {
        Say(L"FAILED  PATH not changed: this needs administrator rights: " + quoted);
    } else {
        Say(L"FAILED  PATH not changed, " + SystemMessage(status) + L": " + quoted);
    }
    return 1;
}

int Run(bool add, const std::wstring& folder) {
    const std::wstring quoted = L"\"" + folder + L"\"";
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (status != ERROR_SUCCESS) return Fail(status, quoted);
    std::wstring path;
    DWORD type = REG_EXPAND_SZ;
    status = ReadPath(key, path, type);
    PathEdit edit;
    if (status == ERROR_SUCCESS) {
        edit = add ? nalo::installer::AddFolderToPath(path, folder, SameFolderNameOrdinal)
                   : nalo::installer::RemoveFolderFromPath(path, folder, SameFolderNameOrdinal);
        if (edit.changed) status = WritePath(key, edit.path, type);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return Fail(status, quoted);
    if (edit.changed) BroadcastEnvironmentChange();
    if (add) {
        Say(edit.changed ? L"OK      folder added to PATH: " + quoted
                         : L"OK      folder already in PATH, nothing to add: " + quoted);
    } else {
        Say(edit.changed ? L"OK      folder removed from PATH: " + quoted
                         : L"OK      folder was not in PATH, nothing to remove: " + quoted);
    }
    return 0;
}

}  // namespace

int wmain() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring action = arguments != nullptr && count == 3 ? arguments[1] : L"";
    const std::wstring folder = arguments != nullptr && count == 3 ? arguments[2] : L"";
    LocalFree(arguments);
    if ((action != L"add" && action != L"remove") || folder.empty() || folder.find(L'"') != std::wstring::npos) {
        Say(L"usage: nalopath add|remove FOLDER   (puts FOLDER into the machine PATH or takes it out)");
        return 2;
    }
    return Run(action == L"add", folder);
}
