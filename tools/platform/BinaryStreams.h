// Standard input, output and error as bytes: text lines end in LF on every system, and
// audio written to or read from a pipe passes unchanged (Windows would translate line
// ends in text mode). A console shows the text as UTF-8 while the tool runs.
#pragma once

namespace nalodec::platform {

void UseBinaryStandardStreams();

}  // namespace nalodec::platform
