/*
 * Writes the header first with both size fields zero, lets the sample data follow, and fills in
 * the sizes once the total is known. Open comes first, then the Append calls, then Finish, and
 * they write to the .part file through one handle. A valid handle marks an unfinished file: the
 * destructor then closes it and deletes the .part file.
 */
#include "naloplay/WaveFileWriter.h"

#include <cstring>

#include "sound/ByteOrder.h"

namespace naloplay {

namespace {

constexpr DWORD HEADER_BYTES = 44;
// The RIFF sizes are 32 bits: the data may not grow past what they can say.
constexpr std::uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - (HEADER_BYTES - 8);

}  // namespace

WaveFileWriter::~WaveFileWriter() {
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        DeleteFileW(m_partPath.c_str());
    }
}

bool WaveFileWriter::Open(const std::wstring& path, const WAVEFORMATEX& format, DWORD& error) {
    m_path = path;
    m_partPath = path + L".part";
    // CREATE_ALWAYS empties a .part file left by an earlier run.
    m_file = CreateFileW(m_partPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    BYTE header[HEADER_BYTES] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    sound::WriteU32LE(header + 16, 16);
    sound::WriteU16LE(header + 20, WAVE_FORMAT_PCM);
    sound::WriteU16LE(header + 22, format.nChannels);
    sound::WriteU32LE(header + 24, format.nSamplesPerSec);
    sound::WriteU32LE(header + 28, format.nAvgBytesPerSec);
    sound::WriteU16LE(header + 32, format.nBlockAlign);
    sound::WriteU16LE(header + 34, format.wBitsPerSample);
    std::memcpy(header + 36, "data", 4);
    return WriteAt(0, header, HEADER_BYTES, error);
}

bool WaveFileWriter::Append(const BYTE* bytes, DWORD length, DWORD& error) {
    if (m_dataBytes + length > MAX_DATA_BYTES) {
        error = ERROR_FILE_TOO_LARGE;
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(m_file, bytes, length, &written, nullptr) || written != length) {
        error = GetLastError();
        return false;
    }
    // Counted only after a complete write, since Finish derives both sizes from this total.
    m_dataBytes += length;
    return true;
}

bool WaveFileWriter::Finish(DWORD& error) {
    BYTE sizes[4];
    // With 1000 data bytes, offset 4 gets 1000 + 44 - 8 = 1036 and offset 40 gets 1000.
    sound::WriteU32LE(sizes, static_cast<std::uint32_t>(m_dataBytes + HEADER_BYTES - 8));
    if (!WriteAt(4, sizes, 4, error)) return false;
    sound::WriteU32LE(sizes, static_cast<std::uint32_t>(m_dataBytes));
    if (!WriteAt(40, sizes, 4, error)) return false;
    // The file was opened without sharing, so the handle must be closed before the move can
    // succeed. From here the destructor no longer cleans up, which is why a failed move deletes
    // the .part file itself.
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    if (!MoveFileExW(m_partPath.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = GetLastError();
        DeleteFileW(m_partPath.c_str());
        return false;
    }
    return true;
}

bool WaveFileWriter::WriteAt(DWORD offset, const void* bytes, DWORD length, DWORD& error) {
    DWORD written = 0;
    if (SetFilePointer(m_file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(m_file, bytes, length, &written, nullptr) || written != length) {
        error = GetLastError();
        return false;
    }
    // Data goes on at the end.
    SetFilePointer(m_file, 0, nullptr, FILE_END);
    return true;
}

}  // namespace naloplay
