#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ravlen::cli_test {

struct CliResult {
  int exitCode = -1;
  int signal = 0;  // the signal that ended the program, when one did
  std::string out;
  std::string err;
};

struct CliOptions {
  // Environment variables to set (a value) or to remove (std::nullopt) for the child.
  std::map<std::string, std::optional<std::string>> environment;
  // Standard error is a pseudo terminal instead of a file.
  bool stderrTerminal = false;
  // Where standard output goes: a file that the result holds, a full disk, or nowhere (closed).
  enum class Output { Captured, Full, Closed };
  Output standardOutput = Output::Captured;
  // What standard input reads; without it, nothing (/dev/null).
  std::optional<std::string> input;
  // Ctrl-C in the middle: once standard output or error (a file) holds interruptAfter, SIGINT is
  // sent `interrupts` times. The program may then end by that signal without failing the test.
  std::string interruptAfter;
  int interrupts = 1;
};

// Runs the real ravlen-cli with args and waits for it, at most a minute: a hang fails the test
// instead of stopping the run.
CliResult RunCli(const std::vector<std::string>& args, const CliOptions& options = {});
// The same for another program of the build.
CliResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const CliOptions& options = {});

// The lines of a text that ends each line with LF.
std::vector<std::string> Lines(const std::string& text);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The label and the value of an item list entry ("label=value").
std::string LabelOf(const std::string& entry);
std::string ValueOf(const std::string& entry);

// A record body wrapped in braces, parsed; fails the calling test when it is no JSON.
nlohmann::json ParseBody(const std::string& entry);

// Mailbox values as the mailbox file writes them.
nlohmann::json Date(const std::string& text);
nlohmann::json NoDate();
nlohmann::json Failing(const std::string& message);

// One folder and one store of a mailbox file.
// Lists are vectors: a braced list of one JSON value would otherwise be taken for that value by
// some compilers and for an array by others.
nlohmann::json Folder(const std::string& name, int defaultItemType,
                      std::vector<nlohmann::json> items);
nlohmann::json Store(const std::string& name, std::vector<nlohmann::json> folders);
nlohmann::json Mailbox(std::vector<nlohmann::json> stores,
                       const std::string& version = "16.0.0.10827");

// Items that carry what their converter reads; extra members are merged over the defaults.
nlohmann::json Contact(const std::string& subject, nlohmann::json extra = nlohmann::json::object());
nlohmann::json Appointment(const std::string& subject, const std::string& start,
                           const std::string& end, nlohmann::json extra = nlohmann::json::object());
nlohmann::json Task(const std::string& subject, nlohmann::json extra = nlohmann::json::object());

// The demo mailbox of the source tree.
std::filesystem::path DemoMailbox();

}  // namespace ravlen::cli_test
