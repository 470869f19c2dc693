// Makes every ADPCM block of a generated file predict from the history it starts with
// (filter index 1 to 4, never 0), so that a history wrongly kept or wrongly cleared at a
// seek or a loop wrap changes the decoded samples.
#pragma once

#include <cstdint>
#include <vector>

namespace graphtest {

// PCM files, and files whose header does not load, come back unchanged.
std::vector<std::uint8_t> WithPredictionInEveryBlock(std::vector<std::uint8_t> file);

}  // namespace graphtest
