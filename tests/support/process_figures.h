#pragma once

// What the benchmarks measure of their own process, and a measurement in a process of its own,
// so that one peak of memory does not hide another. POSIX only.
#ifndef _WIN32

#include <functional>

namespace ravlen::test {

// The peak resident memory of this process (ru_maxrss), in KiB.
long PeakKilobytes();
// CPU time of this process, user and system: on a shared machine the wall-clock time also counts
// the waits for other processes, the CPU time does not.
double CpuSeconds();
// The same for another process of this user (a server the benchmark started), from /proc.
double CpuSecondsOf(int pid);

// Runs `measure` in a forked child (standard output flushed before and after) and returns its
// result as the child's exit status; an exception ends the child with status 1 and its message
// on standard error.
int InChildProcess(const std::function<int()>& measure);

}  // namespace ravlen::test

#endif  // !_WIN32
