#include "tools/platform/StandardStreams.h"

namespace nalodec::platform {

// POSIX streams are bytes already.
void UseBinaryStandardStreams() {}

}  // namespace nalodec::platform
