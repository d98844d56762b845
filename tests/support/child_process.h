#pragma once

// Running another program of the build as a child process, to its end, with its output caught.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ravlen::test {

struct ProcessResult {
  int exitCode = -1;
  int signal = 0;  // the signal that ended the program, when one did (POSIX)
  std::string out;
  std::string err;
};

struct ProcessOptions {
  // Environment variables to set (a value) or to remove (std::nullopt) for the child; LC_ALL is
  // C unless set here, so that dates come out the same everywhere.
  std::map<std::string, std::optional<std::string>> environment;
  // What standard input reads; without it, nothing (the null device).
  std::optional<std::string> input;
  // A child still running then is killed and the test fails: a hang never stops the test run.
  std::chrono::milliseconds limit = std::chrono::seconds(60);

  // POSIX only, for the terminal and signal cases of the command line:
  // Standard error is a pseudo terminal instead of a file.
  bool stderrTerminal = false;
  // Where standard output goes: a file that the result holds, a full disk, nowhere (closed), or
  // a pipe whose reader has gone (`| head` after it ended).
  enum class Output { Captured, Full, Closed, BrokenPipe };
  Output standardOutput = Output::Captured;
  // Ctrl-C in the middle: once standard output or error (a file) holds interruptAfter, SIGINT is
  // sent `interrupts` times. The program may then end by that signal without failing the test.
  std::string interruptAfter;
  int interrupts = 1;
  // The signal sent: SIGINT (2) as by Ctrl-C, or SIGTERM (15) as by a service manager.
  int interruptSignal = 2;
};

// Runs `program` (a path, UTF-8) with the arguments and waits for it. A program that cannot be
// started, one still running at the limit, and one ended by a signal it was not sent fail the
// calling test.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// The lines of a text that ends each line with LF; a last line without LF fails the test.
std::vector<std::string> Lines(const std::string& text);

}  // namespace ravlen::test
