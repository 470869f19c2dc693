/*
 * Lets a cut-off file be decoded by showing a header that claims less. The constructor decides
 * everything: a complete file passes through untouched, a cut-off one is refused or gets a patched
 * copy of its header. SyncRead then reads the file and lays that copy over the part of the result
 * that falls in the header.
 */
#include "tools/input/TruncatedStream.h"

#include <algorithm>
#include <cstring>

#include "tools/base/ToolError.h"

namespace nalodec {
namespace {

// Byte offsets from the start of the header, each of a 32-bit little-endian field.
struct HeaderPlaces {
    std::size_t blockCount;
    std::size_t loopStart;
};

// Where the two layouts keep the fields that a cut-down header changes.
HeaderPlaces PlacesIn(sound::SoundFileKind kind) {
    return kind == sound::SoundFileKind::BgmStream ? HeaderPlaces{24, 28} : HeaderPlaces{20, 24};
}

void PutU32LE(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// A block present only in part is dropped: 1,000 bytes in blocks of 300 give 3.
std::uint32_t PresentBlocks(const ProbedStream& probed) {
    const std::uint64_t blockBytes = probed.decoder.FileBytes(1);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(probed.presentBytes / blockBytes, probed.decoder.descriptor.blockCount));
}

std::string DescribeTruncation(const ProbedStream& probed) {
    return "the header claims " + std::to_string(probed.decoder.descriptor.blockCount) + " blocks, the file holds " +
           std::to_string(PresentBlocks(probed));
}

// Keeps a reference to file, which must outlive this reader.
PresentBlocksHeaderReader::PresentBlocksHeaderReader(ByteSource& file, const ProbedStream& probed,
                                                     const std::string& path, bool allowTruncated,
                                                     std::ostream& warnings)
    : m_File(file) {
    if (!probed.Truncated()) return;
    const std::uint32_t present = PresentBlocks(probed);
    const std::string cutOff = "sound data cut off: " + DescribeTruncation(probed);
    if (!allowTruncated) throw ToolError(DescribeFileFault(path, cutOff + "; give --allow-truncated to decode those"));
    if (present == 0) throw ToolError(DescribeFileFault(path, cutOff + "; nothing to decode"));

    std::string what = "decoding those";
    std::int32_t loopStart = probed.decoder.descriptor.loopStart;
    // -1 means no loop. With 100 blocks present, numbered from 0, a loop start of 99 stays and 100
    // is dropped. The unsigned comparison puts other negative values in the missing part as well.
    if (loopStart != -1 && static_cast<std::uint32_t>(loopStart) >= present) {
        what += " without the loop point at block " + std::to_string(static_cast<std::uint32_t>(loopStart)) +
                ", which lies in the missing part";
        loopStart = -1;
    }
    warnings << "nalodec: warning: " << DescribeFileFault(path, cutOff + "; " + what) << "\n";

    // Copies the whole header, so that the fields not patched below keep the file's values.
    if (engine::Failed(m_File.SyncRead(0, sound::STREAM_DESCRIPTOR_BYTES, m_Header)))
        throw ToolError(DescribeFileFault(path, "cannot read", m_File.LastError()));
    const HeaderPlaces places = PlacesIn(probed.kind);
    PutU32LE(m_Header + places.blockCount, present);
    PutU32LE(m_Header + places.loopStart, static_cast<std::uint32_t>(loopStart));
    m_Patched = true;
}

engine::Result PresentBlocksHeaderReader::SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) {
    const engine::Result read = m_File.SyncRead(position, length, buffer);
    // A read of 100 bytes at position 40 gets 8 from the patched header and keeps the other 92
    // from the file. Reads from 48 on are left alone.
    if (m_Patched && !engine::Failed(read) && position < std::int64_t{sound::STREAM_DESCRIPTOR_BYTES}) {
        const auto from = static_cast<std::size_t>(position);
        const std::size_t count =
            std::min<std::size_t>(sound::STREAM_DESCRIPTOR_BYTES - from, static_cast<std::size_t>(length));
        std::memcpy(buffer, m_Header + from, count);
    }
    return read;
}

}  // namespace nalodec
