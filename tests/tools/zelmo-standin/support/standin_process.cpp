/*
 * Runs the zelmo-standin executable as a child process for tests. StandinProcess forks and execs
 * it with stdout on a pipe and stderr in a temporary file. It reads the first stdout line to learn
 * the URL and port, and on Stop or destruction it signals the child, waits, and kills it if it
 * lingers. RunStandin runs the program to its end through the shared test helpers.
 * AcceptedConnections and DumpRecords use RunStandin to run the dump command on a database file
 * and parse its JSON output.
 */
#include "standin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace standin_test {

namespace {

// The char* array is built before fork, so the child only calls dup2, open, execv and _exit.
pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, const std::string& stderrFile) {
  std::vector<std::string> argv = {ZELMO_STANDIN_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (auto& a : argv) {
    raw.push_back(a.data());
  }
  raw.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(stdoutFd, STDOUT_FILENO);
    const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // If the stderr file cannot be opened, the child keeps the stderr it inherited.
    if (err >= 0) {
      dup2(err, STDERR_FILENO);
    }
    execv(raw[0], raw.data());
    // Reached only when execv fails; _exit skips the parent's exit handlers, and the 127 comes
    // back through ExitCode.
    _exit(127);
  }
  return pid;
}

int ExitCode(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  // A death by signal maps to 128 plus the signal number, so SIGKILL (9) gives 137; any other
  // status gives -1.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Waits for the child for at most `limit`, then kills it.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    // With WNOHANG, 0 means the child is still running.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return ExitCode(status);
    }
    if (done < 0) {
      return -1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The blocking wait after SIGKILL reaps the child, so it does not stay behind as a zombie.
      waitpid(pid, &status, 0);
      return ExitCode(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Reads until `fd` ends or, with `untilLine`, until a whole line arrived.
std::string ReadPipe(int fd, std::chrono::milliseconds limit, bool untilLine) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Checked before each poll, so reading stops once a newline has arrived, though `text` may
    // already hold more than one line.
    if (untilLine && text.find('\n') != std::string::npos) {
      break;
    }
    pollfd p{fd, POLLIN, 0};
    // The 50 ms poll timeout lets the deadline be checked at least that often.
    if (poll(&p, 1, 50) <= 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // 0 means end of file, once every write end is closed; a negative value is a read error.
    if (n <= 0) {
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

// For example, the suffix ".err" gives <folder>/file.err.
TempPath::TempPath(const std::string& suffix) : path_(folder_ / ("file" + suffix)) {}

StandinProcess::StandinProcess(std::vector<std::string> args) {
  int out[2];
  if (pipe(out) != 0) {
    // On failure, pid_ and port_ stay -1, so ready() is false and Stop does nothing.
    return;
  }
  pid_ = Spawn(args, out[1], stderrFile_.path());
  // The parent's write end is closed so that a child that exits without printing yields end of
  // file at once, rather than running out the 15-second wait.
  close(out[1]);
  const std::string line = ReadPipe(out[0], std::chrono::seconds(15), true);
  close(out[0]);
  const std::string prefix = "listening on ";
  // The line must start with the prefix and must be complete.
  if (line.rfind(prefix, 0) != 0 || line.find('\n') == std::string::npos) {
    return;
  }
  url_ = line.substr(prefix.size(), line.find('\n') - prefix.size());
  // The port sits between the last ':' of the authority and the path.
  const size_t slash = url_.find('/', url_.find("://") + 3);
  const size_t colon = url_.rfind(':', slash);
  // In that example, slash points at "/index.php" and colon at the ':' before it, so "4711" is
  // parsed. atoi gives 0 for text that is not a number, and ready() then stays false.
  port_ = std::atoi(url_.substr(colon + 1, slash - colon - 1).c_str());
}

StandinProcess::~StandinProcess() {
  Stop();
}

int StandinProcess::Stop(int signal) {
  if (pid_ <= 0) {
    return -1;
  }
  kill(pid_, signal);
  const int code = WaitFor(pid_, std::chrono::seconds(10));
  // Resetting pid_ makes a later Stop, including the one in the destructor, return -1 without
  // sending a signal.
  pid_ = -1;
  return code;
}

std::string StandinProcess::StderrText() const {
  return ravlen::test::ReadFile(stderrFile_.path());
}

RunResult RunStandin(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  ravlen::test::ProcessOptions options;
  options.limit = limit;
  return ravlen::test::RunProgram(ZELMO_STANDIN_EXE, args, options);
}

std::size_t AcceptedConnections(const std::string& db) {
  const RunResult dump = RunStandin({"dump", "--db", db, "--connections"});
  // EXPECT_EQ records a failure but does not return, so the output is parsed even after a failed
  // run.
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  return zelmo_standin::Json::parse(dump.out)["accepted"].get<std::size_t>();
}

std::vector<zelmo_standin::Json> DumpRecords(const std::string& db,
                                             const std::string& application) {
  std::vector<std::string> args = {"dump", "--db", db};
  if (!application.empty()) {
    // --application is passed only when it is non-empty; an empty name means all applications.
    args.insert(args.end(), {"--application", application});
  }
  const RunResult dump = RunStandin(args);
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  std::vector<zelmo_standin::Json> records;
  std::istringstream in(dump.out);
  for (std::string line; std::getline(in, line);) {
    zelmo_standin::Json parsed = zelmo_standin::Json::parse(line);
    if (parsed["kind"] == "record") {
      records.push_back(std::move(parsed));
    }
  }
  return records;
}

}  // namespace standin_test
