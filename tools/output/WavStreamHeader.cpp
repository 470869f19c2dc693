/*
 * Builds the header in one pass after deciding whether the length is known and too large for plain
 * sizes. That choice affects the opening chunks and the data size, while the "fmt " chunk is the
 * same in every case. The result is 44 bytes, or 80 with the "ds64" chunk.
 */
#include "tools/output/WavStreamHeader.h"

#include "tools/output/LittleEndianBytes.h"
#include "tools/output/WavSize.h"

namespace nalodec {
namespace {

inline constexpr std::uint32_t FORMAT_CHUNK_BYTES = 16;
inline constexpr std::uint32_t DS64_CHUNK_BYTES = 28;
inline constexpr std::uint32_t WAVE_FORMAT_PCM = 1;

}  // namespace

std::vector<std::uint8_t> WavStreamHeader(unsigned channels, std::uint32_t sampleRate,
                                          std::optional<std::uint64_t> frames) {
    const std::uint32_t frameBytes = 2 * channels;
    const bool large = frames && !FitsPlainWav(*frames, channels);
    // The zero for an unknown length is not written: the sizes below use dataBytes only where
    // frames has a value.
    const std::uint64_t dataBytes = frames ? *frames * frameBytes : 0;

    LittleEndianBytes out;
    if (large) {
        // RF64: the 32-bit sizes say "see ds64", which holds the true ones.
        const std::uint64_t riffBytes = 4 + (8 + DS64_CHUNK_BYTES) + (8 + FORMAT_CHUNK_BYTES) + 8 + dataBytes;
        out.Tag("RF64");
        out.U32(ENDLESS_WAV_SIZE);
        out.Tag("WAVE");
        out.Tag("ds64");
        out.U32(DS64_CHUNK_BYTES);
        out.U64(riffBytes);
        out.U64(dataBytes);
        out.U64(*frames);
        out.U32(0);  // no table of other chunks' sizes
    } else {
        out.Tag("RIFF");
        // 1000 stereo frames give 36 + 4000 = 4036.
        out.U32(frames ? WAV_HEADER_BYTES - 8 + dataBytes : ENDLESS_WAV_SIZE);
        out.Tag("WAVE");
    }
    out.Tag("fmt ");
    out.U32(FORMAT_CHUNK_BYTES);
    out.U16(WAVE_FORMAT_PCM);
    out.U16(channels);
    out.U32(sampleRate);
    out.U32(std::uint64_t{sampleRate} * frameBytes);
    out.U16(frameBytes);
    out.U16(16);
    out.Tag("data");
    // All ones in two cases: RF64, where "ds64" has the true size, and a stream without end.
    out.U32(frames && !large ? dataBytes : ENDLESS_WAV_SIZE);
    return out.Take();
}

}  // namespace nalodec
