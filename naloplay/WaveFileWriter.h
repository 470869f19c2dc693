// A 16-bit PCM WAV file written as the data arrives: a canonical 44-byte header that is
// completed at the end, into a temporary file that replaces the target only when whole.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <string>

namespace naloplay {

class WaveFileWriter {
public:
    WaveFileWriter() = default;
    ~WaveFileWriter();  // an unfinished file is removed
    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    // Starts the temporary file next to path; false with the system's error code in error.
    bool Open(const std::wstring& path, const WAVEFORMATEX& format, DWORD& error);
    bool Append(const BYTE* bytes, DWORD length, DWORD& error);
    // Completes the header and puts the file in place.
    bool Finish(DWORD& error);

    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    std::uint64_t DataBytes() const { return m_dataBytes; }

private:
    bool WriteAt(DWORD offset, const void* bytes, DWORD length, DWORD& error);

    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::wstring m_path;
    std::wstring m_partPath;
    std::uint64_t m_dataBytes = 0;
};

}  // namespace naloplay
