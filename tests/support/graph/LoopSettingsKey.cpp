/*
 * Clears the settings key before and after use, so one test's values do not reach the next.
 */
#include "tests/support/graph/LoopSettingsKey.h"

#include "tests/support/registry/SettingsKey.h"

namespace graphtest {

ScopedLoopSettings::ScopedLoopSettings(const LoopSettings& settings) {
    RemoveAll();
    // An unset option writes nothing, whereas an empty string is still stored.
    if (settings.loopCount) Write("LoopCount", *settings.loopCount);
    if (settings.forceLoop) Write("ForceLoop", *settings.forceLoop);
}

ScopedLoopSettings::~ScopedLoopSettings() { RemoveAll(); }

void ScopedLoopSettings::Write(const char* name, const std::string& text) { testsupport::StoreText(name, text); }

void ScopedLoopSettings::RemoveAll() { testsupport::RemoveSettingsKey(); }

}  // namespace graphtest
