/*
 * Runs a program of the build as a child process with posix_spawn and waits for it, wiring its
 * standard input, output and error to temporary files, /dev/null, /dev/full, a closed descriptor
 * or a pseudo terminal as CliOptions ask. The parent polls the child, sends SIGINT once the
 * captured output shows a chosen text, and kills it at a deadline. Captured files live in one
 * per-process temporary folder that a function-local static creates on first use and removes at
 * exit; each run takes fresh numbered names there and deletes them after reading. Most failures of
 * a run are reported through ADD_FAILURE and return a default CliResult. The remaining helpers
 * split or parse the tool's text output and build JSON mailbox values whose defaults an extra
 * object overrides.
 */
#include "cli_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

// The test process's own environment, which ChildEnvironment copies; unistd.h need not declare it.
extern char** environ;

namespace ravlen::cli_test {
namespace {

// The message at the deadline check says "a minute", so both change together.
constexpr auto kTimeout = std::chrono::seconds(60);

// The folder for the captured output of the runs, removed when the test program ends.
class CaptureFolder {
 public:
  // mkdtemp fills in the trailing XXXXXX in place, which is why the pattern is a mutable string;
  // the exception leaves the first TempPath call.
  CaptureFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ravlen-cli-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~CaptureFolder() {
    // The error_code overload keeps the destructor from throwing while statics are destroyed at
    // exit.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The counter makes every name in the process unique: the first RunProgram takes "stdout1",
// "stderr2" and "stdin3", and the next takes "stdout4" and onward.
std::filesystem::path TempPath(const std::string& name) {
  static const CaptureFolder folder;
  static int counter = 0;
  return folder.path() / (name + std::to_string(++counter));
}

// Builds the child's "NAME=value" list: the parent's variables, then LC_ALL, then the options,
// each later step replacing earlier ones by name; the map also sorts the result by name.
std::vector<std::string> ChildEnvironment(const CliOptions& options) {
  std::map<std::string, std::string> variables;
  // Entries without '=' are dropped, and a name that appears twice keeps its last value.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) {
      variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  // Labels carry dates in the locale's short format; the C locale keeps them the same everywhere.
  variables["LC_ALL"] = "C";
  // Applied after LC_ALL, so a test can still override or remove it; a std::nullopt value erases
  // the variable even when the parent has it.
  for (const auto& [name, value] : options.environment) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) {
    result.push_back(name + "=" + value);
  }
  return result;
}

// Reads what the child writes to the pseudo terminal until it closes its end.
std::string DrainTerminal(int master) {
  std::string text;
  char buffer[4096];
  for (;;) {
    // Blocks until the child writes or the last open slave descriptor closes; the parent never
    // opens the slave, so the child's end ends the loop.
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

CliResult RunCli(const std::vector<std::string>& args, const CliOptions& options) {
  // RAVLEN_CLI_PATH is a path set at build time.
  return RunProgram(RAVLEN_CLI_PATH, args, options);
}

CliResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const CliOptions& options) {
  // Names are taken even when a stream does not use them, so the removal after the run treats
  // every case alike; remove ignores files that never existed.
  const std::filesystem::path outPath = TempPath("stdout");
  const std::filesystem::path errPath = TempPath("stderr");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::filesystem::path inPath = TempPath("stdin");
  // An empty input string still writes an empty file, so the child reads end of file at once, as
  // with /dev/null.
  if (options.input) {
    WriteFile(inPath, *options.input);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                   options.input ? inPath.c_str() : "/dev/null", O_RDONLY, 0);
  switch (options.standardOutput) {
    case CliOptions::Output::Captured:
      // O_TRUNC and mode 0600 apply in the child before exec; the file is then read back by the
      // parent.
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
      break;
    case CliOptions::Output::Full:
      // Every write to /dev/full fails with ENOSPC.
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
      break;
    case CliOptions::Output::Closed:
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
      break;
  }
  int master = -1;
  std::string slaveName;
  if (options.stderrTerminal) {
    // posix_openpt, grantpt and unlockpt must all succeed before the slave can be opened; O_NOCTTY
    // keeps the test process from taking the terminal as its controlling terminal.
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      ADD_FAILURE() << "no pseudo terminal: " << std::strerror(errno);
      return {};
    }
    // ptsname returns a static buffer, so the name is copied before any further call.
    slaveName = ::ptsname(master);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, slaveName.c_str(),
                                     O_WRONLY | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }

  // argv holds pointers into argvText, so argvText must not grow after they are taken and must
  // outlive posix_spawn; argv[0] is the program path.
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  // Same arrangement as argv: envp points into envText.
  std::vector<std::string> envText = ChildEnvironment(options);
  std::vector<char*> envp;
  for (std::string& e : envText) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn does no PATH search, so program must be a path; it returns an error number instead
  // of setting errno, hence strerror(spawned).
  const int spawned =
      ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The actions are destroyed on both paths, right after the spawn.
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
    if (master >= 0) {
      ::close(master);
    }
    return {};
  }

  CliResult result;
  std::thread terminalReader;
  if (master >= 0) {
    // Reading the terminal on its own thread keeps the child from blocking on a full terminal
    // buffer; result and master are captured by reference and outlive the join below.
    terminalReader = std::thread([&] { result.err = DrainTerminal(master); });
  }

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  // Starts true when no text is awaited, so the check inside the loop never runs; it means that no
  // interrupt is pending.
  bool interrupted = options.interruptAfter.empty();
  for (;;) {
    // WNOHANG lets the loop also watch the files and the deadline between checks.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      break;
    }
    // Only file-backed output is searched, and both files are reread on every pass; with
    // interrupts set to 2, SIGINT is sent, then 20 ms pass, then SIGINT again.
    if (!interrupted && master < 0 &&
        (ReadFile(errPath).find(options.interruptAfter) != std::string::npos ||
         ReadFile(outPath).find(options.interruptAfter) != std::string::npos)) {
      for (int i = 0; i < options.interrupts; ++i) {
        if (i > 0) {
          // Two signals sent at once may arrive as one; a person's second Ctrl-C never does.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGINT);
      }
      // Set even when interrupts is 0, so the text having appeared is all that counts.
      interrupted = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << program << " did not end within a minute";
      break;
    }
    // Polls every 5 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (terminalReader.joinable()) {
    // The join comes first so that master is not closed while the reader still uses it.
    terminalReader.join();
    ::close(master);
  } else {
    result.err = ReadFile(errPath);
  }
  // With Full or Closed output, the file never exists and reads as empty.
  result.out = ReadFile(outPath);
  std::error_code ignored;
  std::filesystem::remove(outPath, ignored);
  std::filesystem::remove(errPath, ignored);
  std::filesystem::remove(inPath, ignored);

  // The awaited text never appeared before the child ended.
  if (!options.interruptAfter.empty() && !interrupted) {
    ADD_FAILURE() << program << " ended before its output showed \"" << options.interruptAfter
                  << "\"";
  }
  // An exit code only when the child exited; SIGINT is accepted only when an interrupt was asked
  // for, and any other signal leaves exitCode at -1 and signal at 0.
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT && !options.interruptAfter.empty()) {
    result.signal = SIGINT;
  } else {
    ADD_FAILURE() << program << " ended by signal " << WTERMSIG(status) << "\n" << result.err;
  }
  return result;
}

// "a\nb\n" gives {"a", "b"}; "\n" gives {""}; "" gives none; "a\nb" gives {"a", "b"} and fails the
// test.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the last line has no LF: " << text.substr(start);
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string; binary mode keeps CR bytes as they are.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // A failed open sets failbit, so the check after the write throws for it too; empty bytes give
  // an empty file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string LabelOf(const std::string& entry) {
  // Without '=', find returns npos and the whole entry is the label; "a=b=c" gives "a".
  return entry.substr(0, entry.find('='));
}

std::string ValueOf(const std::string& entry) {
  // Splits at the first '=': "a=b=c" gives "b=c"; with no '=', the value is empty.
  const auto eq = entry.find('=');
  return eq == std::string::npos ? std::string() : entry.substr(eq + 1);
}

nlohmann::json ParseBody(const std::string& entry) {
  // The value lacks the outer braces: "x=\"a\":1" parses as {"a":1}.
  const std::string body = "{" + ValueOf(entry) + "}";
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << "not JSON: " << e.what() << "\n" << body;
    // On a parse error, a null value lets the test go on after the recorded failure.
    return nlohmann::json();
  }
}

nlohmann::json Date(const std::string& text) {
  return {{"$date", text}};
}

nlohmann::json NoDate() {
  return Date("4501-01-01 00:00:00");
}

nlohmann::json Failing(const std::string& message) {
  return {{"$error", message}};
}

nlohmann::json Folder(const std::string& name, int defaultItemType,
                      std::vector<nlohmann::json> items) {
  return {{"name", name}, {"defaultItemType", defaultItemType}, {"items", std::move(items)}};
}

nlohmann::json Store(const std::string& name, std::vector<nlohmann::json> folders) {
  // The store id is derived from the name: "Ordner" gives "store-Ordner".
  return {{"storeId", "store-" + name}, {"name", name}, {"folders", std::move(folders)}};
}

nlohmann::json Mailbox(std::vector<nlohmann::json> stores, const std::string& version) {
  return {{"version", version}, {"stores", std::move(stores)}};
}

nlohmann::json Contact(const std::string& subject, nlohmann::json extra) {
  // EntryID comes from the subject, so two items with the same subject share an id unless extra
  // sets one.
  nlohmann::json item = {{"Subject", subject},
                         {"LastName", subject},
                         {"FirstName", ""},
                         {"CompanyName", ""},
                         {"Birthday", NoDate()},
                         {"Body", ""},
                         {"HasPicture", false},
                         {"EntryID", "ID-" + subject},
                         {"Attachments", nlohmann::json::array()}};
  // update replaces top-level members whole; a nested object in extra is not merged into the
  // default.
  item.update(extra);
  return item;
}

nlohmann::json Appointment(const std::string& subject, const std::string& start,
                           const std::string& end, nlohmann::json extra) {
  // start and end are wrapped as mailbox dates, so they take the same text format that Date takes.
  nlohmann::json item = {{"Subject", subject},   {"Start", Date(start)},
                         {"End", Date(end)},     {"AllDayEvent", false},
                         {"Sensitivity", 0},     {"Location", ""},
                         {"Body", ""},           {"Importance", 1},
                         {"MeetingStatus", 0},   {"BusyStatus", 2},
                         {"IsRecurring", false}, {"EntryID", "ID-" + subject},
                         {"ReminderSet", false}, {"ReminderMinutesBeforeStart", 15}};
  item.update(extra);
  return item;
}

nlohmann::json Task(const std::string& subject, nlohmann::json extra) {
  nlohmann::json item = {{"Subject", subject},
                         {"StartDate", Date("2026-04-02 00:00:00")},
                         {"DueDate", NoDate()},
                         {"Sensitivity", 0},
                         {"Body", ""},
                         {"PercentComplete", 0},
                         {"Importance", 1},
                         {"ReminderSet", false},
                         {"ReminderTime", NoDate()},
                         {"Complete", false},
                         {"DateCompleted", NoDate()},
                         {"Status", 0}};
  item.update(extra);
  return item;
}

std::filesystem::path DemoMailbox() {
  // RAVLEN_DEMO_MAILBOX is a path set at build time.
  return RAVLEN_DEMO_MAILBOX;
}

}  // namespace ravlen::cli_test
