// Away from Windows the settings live in memory for the life of the process.
#include "settings/MemorySettingsBackend.h"

namespace settings {

SettingsBackend& DefaultSettingsBackend() {
    static MemorySettingsBackend store;
    return store;
}

}  // namespace settings
