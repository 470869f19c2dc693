// Sound data that ends before the end its header claims: how many whole blocks the file
// holds, the words for it, and a header that claims only those, so that decoding yields
// no more than the file holds (also for a forged block count).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/input/SoundFileProbe.h"

namespace nalodec {

std::uint32_t PresentBlocks(const ProbedStream& probed);

// "the header claims 500 blocks, the file holds 100"
std::string DescribeTruncation(const ProbedStream& probed);

// The file's bytes, but a header cut down to the blocks present: the block count, and
// the loop point when it lies in the missing part. For connecting the playback engine;
// the sound data is read from the file itself.
class PresentBlocksHeaderReader {
public:
    // A file cut off is refused (ToolError) unless allowTruncated, and also then when
    // not one whole block is present; what is decoded instead is said on warnings.
    PresentBlocksHeaderReader(ByteSource& file, const ProbedStream& probed, const std::string& path,
                              bool allowTruncated, std::ostream& warnings);

    engine::Result SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer);

private:
    ByteSource& m_File;
    bool m_Patched = false;
    std::uint8_t m_Header[sound::STREAM_DESCRIPTOR_BYTES] = {};
};

}  // namespace nalodec
