#include "tools/platform/BinaryStreams.h"

namespace nalodec::platform {

// POSIX streams are bytes already.
void UseBinaryStandardStreams() {}

}  // namespace nalodec::platform
