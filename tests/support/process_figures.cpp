/*
 * Provides the figures the benchmarks report: this process's peak memory and CPU time from
 * getrusage, and another process's CPU time from its /proc stat file. InChildProcess runs a
 * measurement in a forked child, so the child's memory peak is its own and is not mixed with this
 * process's.
 */
#ifndef _WIN32

#include "tests/support/process_figures.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace ravlen::test {

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Microseconds are turned into fractions of a second.
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double CpuSecondsOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold blanks; the fields after it start with the third.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // i numbers the fields from 3, the first after the name; the loop adds fields 14 and 15, in
  // clock ticks, and stops after 15.
  for (int i = 3; fields >> field && i <= 15; ++i) {
    if (i == 14 || i == 15) {  // utime, stime
      ticks += std::stod(field);
    }
  }
  // Clock ticks are turned into seconds with the system's ticks per second.
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int InChildProcess(const std::function<int()>& measure) {
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 1;
  }
  if (pid == 0) {
    int status = 1;
    try {
      status = measure();
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
    }
    std::fflush(stdout);
    // _exit skips the static destructors and atexit handlers of the copied parent state, so
    // standard output has to be flushed by hand first; only the low 8 bits of the status reach the
    // parent.
    _exit(status);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal counts as status 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace ravlen::test

#endif  // !_WIN32
