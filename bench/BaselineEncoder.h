// The encoder as it was before its search was pruned and widened: every filter and every
// shift of each block, each coded greedily. Kept as the benchmark's yardstick.
#pragma once

#include <cstdint>
#include <span>

#include "tools/encoder/AdpcmEncoder.h"

namespace bench {

nalodec::EncodedSound BaselineEncodeAdpcm(std::span<const std::int16_t> interleaved, unsigned channels,
                                          unsigned samplesPerBlock);

}  // namespace bench
