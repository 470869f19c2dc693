// The benchmark's clocks: wall seconds from the performance counter, and the CPU seconds
// the system has counted for this process or this thread.
#pragma once

namespace graphbench {

double WallSeconds();
double ProcessCpuSeconds();  // every thread of the process
double ThreadCpuSeconds();   // the calling thread alone

}  // namespace graphbench
