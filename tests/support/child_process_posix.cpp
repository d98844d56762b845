// The runner of child_process.h on POSIX: posix_spawn, output into files or a pseudo terminal.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/child_process_parts.h"
#include "tests/support/temp_folder.h"

// The current process environment, read to build the child's.
extern char** environ;

namespace ravlen::test {

namespace {

// Entries without '=' are dropped, and a later duplicate name overwrites an earlier one. The
// result is "NAME=value" strings in name order, because they come out of a map.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options) {
  std::map<std::string, std::string> parent;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) {
      parent[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : process_parts::ChildVariables(std::move(parent), options)) {
    result.push_back(name + "=" + value);
  }
  return result;
}

// Reads what the child writes to the pseudo terminal until it closes its end.
std::string DrainTerminal(int master) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return text;  // EOF, or EIO once the last writer has gone
    }
  }
}

}  // namespace

// Redirects the child's streams with spawn file actions, starts it, then polls for its end every 5
// ms. While polling it sends the requested interrupts and enforces the time limit. Afterwards it
// collects the output, removes the capture files and turns the wait status into the result.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  const std::filesystem::path outPath = process_parts::CapturePath("stdout");
  const std::filesystem::path errPath = process_parts::CapturePath("stderr");
  const std::filesystem::path inPath = process_parts::CapturePath("stdin");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input) {
    // The input file has to exist before the child opens it as standard input.
    WriteFile(inPath, *options.input);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                   options.input ? inPath.c_str() : "/dev/null", O_RDONLY, 0);
  int brokenPipe[2] = {-1, -1};
  switch (options.standardOutput) {
    case ProcessOptions::Output::Captured:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
      break;
    case ProcessOptions::Output::Full:
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      break;
    case ProcessOptions::Output::Closed:
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      break;
    case ProcessOptions::Output::BrokenPipe:
      if (::pipe(brokenPipe) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        posix_spawn_file_actions_destroy(&actions);
        return {};
      }
      ::close(brokenPipe[0]);  // the reader is gone before the child writes
      // The write end becomes standard output and the original descriptor is closed in the child,
      // so the child's first write hits a pipe with no reader.
      posix_spawn_file_actions_adddup2(&actions, brokenPipe[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, brokenPipe[1]);
      break;
  }
  int master = -1;
  std::string slaveName;
  if (options.stderrTerminal) {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal; grantpt
    // and unlockpt are needed before the slave side can be opened.
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      ADD_FAILURE() << "no pseudo terminal: " << std::strerror(errno);
      posix_spawn_file_actions_destroy(&actions);
      return {};
    }
    slaveName = ::ptsname(master);
    // The child opens the slave as its standard error, while the parent keeps the master to read
    // from.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, slaveName.c_str(),
                                     O_WRONLY | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }

  // argv[0] is the program path. The char pointers point into argvText and envText, which must
  // outlive the spawn call.
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> envText = ChildEnvironment(options);
  std::vector<char*> envp;
  for (std::string& e : envText) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // posix_spawn returns the error number instead of setting errno, so that number is what gets
    // described.
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
    if (master >= 0) {
      ::close(master);
    }
    return {};
  }

  ProcessResult result;
  std::thread terminalReader;
  if (master >= 0) {
    // Reading starts right after the spawn, so a child that writes a lot to the terminal never
    // blocks on a full buffer; the read ends once the child's side closes.
    terminalReader = std::thread([&] { result.err = DrainTerminal(master); });
  }

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + options.limit;
  // With no interruptAfter text, this starts true and the interrupt check never runs.
  bool interrupted = options.interruptAfter.empty();
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      break;
    }
    // The text is searched for only when standard error is a file, so a terminal run never sends
    // the interrupt. Both files are read again on every poll.
    if (!interrupted && master < 0 &&
        (ReadFile(errPath).find(options.interruptAfter) != std::string::npos ||
         ReadFile(outPath).find(options.interruptAfter) != std::string::npos)) {
      for (int i = 0; i < options.interrupts; ++i) {
        if (i > 0) {
          // Two signals sent at once may arrive as one; a person's second Ctrl-C never does.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, options.interruptSignal);
      }
      interrupted = true;
    }
    // At the deadline the child is killed and reaped with a blocking wait, so no zombie is left
    // behind.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << program << " did not end within " << options.limit.count() << " ms";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The reader is joined before the master is closed, because the thread still reads from it.
  if (terminalReader.joinable()) {
    terminalReader.join();
    ::close(master);
  } else {
    result.err = ReadFile(errPath);
  }
  result.out = ReadFile(outPath);
  // Errors while removing files are ignored; a file that was never created is simply absent.
  std::error_code ignored;
  for (const auto& path : {outPath, errPath, inPath}) {
    std::filesystem::remove(path, ignored);
  }

  // Asking for an interrupt whose text never showed up fails the test.
  if (!options.interruptAfter.empty() && !interrupted) {
    ADD_FAILURE() << program << " ended before its output showed \"" << options.interruptAfter
                  << "\"";
  }
  // An exit gives its code. A death by the interrupt signal counts only when an interrupt was
  // requested, and then exitCode stays -1. Any other signal fails the test.
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status) && WTERMSIG(status) == options.interruptSignal &&
             !options.interruptAfter.empty()) {
    result.signal = options.interruptSignal;
  } else {
    ADD_FAILURE() << program << " ended by signal " << WTERMSIG(status) << "\n" << result.err;
  }
  return result;
}

}  // namespace ravlen::test

#endif  // !_WIN32
