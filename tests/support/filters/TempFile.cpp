/*
 * Writes the given bytes to a uniquely named temporary file and deletes it on destruction; a
 * failure shows only as Written() staying false.
 */
#include "tests/support/filters/TempFile.h"

#include <windows.h>

namespace testsupport {

TempFile::TempFile(const std::vector<std::uint8_t>& bytes, const std::string& suffix) : m_bytes(bytes) {
    static LONG serial = 0;
    wchar_t folder[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, folder);
    // A result of MAX_PATH or more means the buffer was too small. The path stays empty, so the
    // destructor deletes nothing.
    if (length == 0 || length >= MAX_PATH) return;
    m_path = folder;
    m_path += L"nalo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(InterlockedIncrement(&serial)) + std::wstring(suffix.begin(), suffix.end());

    HANDLE file = CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Closed here because the handle shares no access: while it is open, nobody else could open
    // the file.
    CloseHandle(file);
    m_written = ok && written == bytes.size();
}

TempFile::~TempFile() {
    if (!m_path.empty()) DeleteFileW(m_path.c_str());
}

}  // namespace testsupport
