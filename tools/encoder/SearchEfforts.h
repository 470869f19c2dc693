// What each effort asks of the search.
#pragma once

#include "tools/encoder/AdpcmEncoder.h"
#include "tools/encoder/BlockSearch.h"

namespace nalodec {

adpcm::SearchSettings SearchSettingsFor(Effort effort);

}  // namespace nalodec
