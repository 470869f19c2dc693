// Room on the output's file system for a file whose size is known before it is written:
// refused at once rather than found when the disk is full, for every other program too.
#pragma once

#include "tools/output/OutputTarget.h"

namespace nalodec {

// Throws ToolError saying how much is needed and how much there is when bytes do not fit
// in what the file system of target's directory has free. Says nothing when that cannot
// be asked: the write then finds out.
void CheckRoomFor(const OutputTarget& target, double bytes);

}  // namespace nalodec
