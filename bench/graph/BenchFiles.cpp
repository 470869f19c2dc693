/*
 * Generates the benchmark's input files, a header first and then random data in bounded pieces.
 * Both functions hand their bytes to a local PieceWriter, which remembers a failure, puts its text
 * in the caller's error string and deletes the incomplete file on the way out. WriteSoundFile
 * makes new blocks for each piece, while WritePcmWave makes one piece and writes it repeatedly.
 */
#include "bench/graph/BenchFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sound/ByteOrder.h"

namespace graphbench {

namespace {

constexpr std::uint32_t BLOCKS_A_PIECE = 1u << 16;
constexpr std::size_t PCM_PIECE_BYTES = 1u << 20;

// Writes whole pieces to a new file; the file is removed again if anything fails.
class PieceWriter {
public:
    // A constructor cannot return failure, so a file that cannot be created only clears m_ok, and
    // the first Write then returns false. The error string is held by reference and must outlive
    // the writer.
    PieceWriter(const std::wstring& path, std::string& error) : m_path(path), m_error(error) {
        m_file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) Fail("cannot create");
    }
    // The handle was opened without sharing, so it has to be closed before DeleteFileW can
    // succeed.
    ~PieceWriter() {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
        if (!m_ok) DeleteFileW(m_path.c_str());
    }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    bool Write(const std::uint8_t* bytes, std::size_t length) {
        if (!m_ok) return false;
        DWORD written = 0;
        // A short write counts as a failure too, even when WriteFile reports success.
        if (!WriteFile(m_file, bytes, static_cast<DWORD>(length), &written, nullptr) || written != length)
            return Fail("cannot write");
        return true;
    }
    bool Ok() const { return m_ok; }

private:
    bool Fail(const char* what) {
        char text[160];
        std::snprintf(text, sizeof text, "%s %ls (error %lu)", what, m_path.c_str(),
                      static_cast<unsigned long>(GetLastError()));
        m_error = text;
        m_ok = false;
        return false;
    }

    std::wstring m_path;
    std::string& m_error;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    bool m_ok = true;
};

}  // namespace

bool WriteSoundFile(const std::wstring& path, const fixtures::HeaderParams& params, std::string& error) {
    PieceWriter out(path, error);
    const fixtures::Bytes header = fixtures::MakeHeader(params);
    if (!out.Write(header.data(), header.size())) return false;
    std::uint32_t seed = 1;
    for (std::uint32_t done = 0; done < params.blockCount;) {
        // With 150000 blocks the pieces are 65536, 65536 and 18928 blocks, made from seeds 1, 2
        // and 3.
        const std::uint32_t blocks = std::min(BLOCKS_A_PIECE, params.blockCount - done);
        const fixtures::Bytes piece = fixtures::MakeRandomBlocks(params, blocks, seed++);
        if (!out.Write(piece.data(), piece.size())) return false;
        done += blocks;
    }
    return out.Ok();
}

bool WritePcmWave(const std::wstring& path, std::uint16_t channels, std::uint32_t rate, std::uint64_t frames,
                  std::string& error) {
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * 2);
    const std::uint64_t dataBytes = frames * blockAlign;
    // The RIFF size field is 32 bits wide and holds dataBytes + 36, the 44-byte header less its
    // first 8 bytes. Checking before the writer exists leaves a file already at path untouched.
    if (dataBytes > 0xFFFFFFFFull - 36) {
        error = "the WAV file would be larger than 4 GB";
        return false;
    }
    PieceWriter out(path, error);
    std::uint8_t header[44] = {};
    std::memcpy(header, "RIFF", 4);
    sound::WriteU32LE(header + 4, static_cast<std::uint32_t>(dataBytes + 36));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    sound::WriteU32LE(header + 16, 16);
    sound::WriteU16LE(header + 20, 1);  // PCM
    sound::WriteU16LE(header + 22, channels);
    sound::WriteU32LE(header + 24, rate);
    sound::WriteU32LE(header + 28, rate * blockAlign);
    sound::WriteU16LE(header + 32, blockAlign);
    sound::WriteU16LE(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    sound::WriteU32LE(header + 40, static_cast<std::uint32_t>(dataBytes));
    if (!out.Write(header, sizeof header)) return false;

    const fixtures::HeaderParams noise{.codec = sound::CODEC_PCM16, .channels = 1, .samplesPerBlock = 1};
    const fixtures::Bytes piece = fixtures::MakeRandomBlocks(noise, PCM_PIECE_BYTES / 2, 7);
    for (std::uint64_t left = dataBytes; left > 0;) {
        // The last piece is cut to what is left; zero frames leave just the header.
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        if (!out.Write(piece.data(), length)) return false;
        left -= length;
    }
    return out.Ok();
}

}  // namespace graphbench
