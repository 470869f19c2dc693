// The two loop settings as one value, as the playback engine takes them from its owner.
#pragma once

#include <cstdint>

namespace settings {

struct LoopSettings {
    std::int32_t count = 0;  // extra passes through the loop section
    bool forceLoop = false;  // repeat the loop section without end

    bool operator==(const LoopSettings&) const = default;
};

}  // namespace settings
