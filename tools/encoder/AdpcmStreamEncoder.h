// TEMPORARY STAND-IN (buffers everything) until the incremental search lands.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/encoder/AdpcmEncoder.h"

namespace nalodec {

class AdpcmStreamEncoder {
public:
    AdpcmStreamEncoder(unsigned channels, unsigned samplesPerBlock, const AdpcmOptions& options);
    ~AdpcmStreamEncoder();
    void Push(std::span<const std::int16_t> interleaved);
    void Finish();
    EncodedBlocks TakeSettled();

private:
    unsigned m_Channels;
    unsigned m_SamplesPerBlock;
    AdpcmOptions m_Options;
    std::vector<std::int16_t> m_Frames;
    EncodedBlocks m_Settled;
};

}  // namespace nalodec
