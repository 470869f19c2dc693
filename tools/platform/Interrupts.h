// Removing the tool's temporary output files when it is interrupted (Ctrl-C, a
// termination request, a closed terminal or pipe), before it exits as interrupted.
// Outputs may be written on several threads at once.
#pragma once

#include <string>

namespace nalodec::platform {

// How many temporary files the cleanup knows at once: no more outputs than this may be
// written side by side.
constexpr unsigned MAX_OUTPUTS_AT_ONCE = 256;

// Once per process; later calls do nothing.
void InstallInterruptCleanup();

// Creates a temporary file as CreateTemporaryFile does (pattern ends in XXXXXX and gets
// the name) that an interruption removes from the moment it exists. The descriptor, or
// -1 with errno set; slot is what ForgetOnInterrupt takes, -1 when the cleanup had no
// room for the name (the file is made all the same).
int CreateRemovedOnInterrupt(std::string& pattern, int& slot);

// The file of slot is committed or removed; -1 does nothing.
void ForgetOnInterrupt(int slot);

}  // namespace nalodec::platform
