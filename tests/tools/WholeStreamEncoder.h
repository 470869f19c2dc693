// The search as it was before it settled blocks as it went: every block of the stream
// searched, the kept paths' records held for all of them, and the cheapest path traced
// back from the stream's end. Kept as the reference the stream encoder must match, block
// search and settings shared with it, so that a change to settling shows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/encoder/AdpcmEncoder.h"

namespace enctest {

// The sound data EncodeAdpcm gave for the stream, blocks with channels interleaved.
std::vector<std::uint8_t> WholeStreamAdpcm(std::span<const std::int16_t> interleaved, unsigned channels,
                                           unsigned samplesPerBlock, const nalodec::AdpcmOptions& options);

}  // namespace enctest
