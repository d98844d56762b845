// The runner of child_process.h on Windows: CreateProcessW, standard output and error into
// files, as a script's redirection makes them.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <iterator>

#include "tests/support/child_process.h"
#include "tests/support/child_process_parts.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace ravlen::test {

namespace {

// One argument as the C runtime's command-line parser splits it again: quoted where it holds
// blanks or quotes, backslashes doubled only before a quote.
std::wstring Quoted(const std::wstring& argument) {
  // An argument that is not empty and holds no blank, tab, newline, vertical tab or quote is
  // passed as it is; an empty one must become "" or it would drop out of the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows. Before a quote each is doubled and one more
    // escapes the quote, so a\"b becomes "a\\\"b".
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// The parent's environment with the options' changes, as the block CreateProcessW takes. Names
// are matched without regard to letter case, as Windows does.
std::wstring EnvironmentBlock(const ProcessOptions& options) {
  std::map<std::string, std::string> parent;
  wchar_t* strings = GetEnvironmentStringsW();
  // The block is a run of NUL-terminated strings ending in an empty one; stepping past each
  // terminator reaches the next entry.
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    // Starting the search at 1 keeps the leading "=" in the name, so the name is "=C:".
    const auto eq = text.find(L'=', 1);  // "=C:" entries begin with one
    if (eq != std::wstring::npos) {
      parent[Utf8Text(text.substr(0, eq))] = Utf8Text(text.substr(eq + 1));
    }
  }
  // The map holds copies, so the block can be freed before they are used.
  FreeEnvironmentStringsW(strings);
  for (const auto& change : options.environment) {
    // Removes every parent variable whose name matches a changed one regardless of case before
    // ChildVariables applies the options, so changing "PATH" also drops the parent's "Path" and
    // the child does not get both.
    for (auto it = parent.begin(); it != parent.end();) {
      it =
          _stricmp(it->first.c_str(), change.first.c_str()) == 0 ? parent.erase(it) : std::next(it);
    }
  }
  std::wstring block;
  for (const auto& [name, value] : process_parts::ChildVariables(std::move(parent), options)) {
    block += WideText(name) + L"=" + WideText(value);
    block.push_back(L'\0');
  }
  // The second NUL ends the block.
  block.push_back(L'\0');
  return block;
}

// bInheritHandle TRUE lets the child take the handle as a standard handle. On failure CreateFileW
// returns INVALID_HANDLE_VALUE, which RunProgram checks for only when closing.
HANDLE OpenInherited(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  // Here only captured standard output is run, with no terminal and no interrupt; any other
  // request fails the test and returns a default result.
  if (options.stderrTerminal || options.standardOutput != ProcessOptions::Output::Captured ||
      !options.interruptAfter.empty()) {
    ADD_FAILURE() << "terminals, other outputs and Ctrl-C are only run on POSIX";
    return {};
  }
  const std::filesystem::path outPath = process_parts::CapturePath("stdout");
  const std::filesystem::path errPath = process_parts::CapturePath("stderr");
  const std::filesystem::path inPath = process_parts::CapturePath("stdin");
  // The input file is always written, empty when there is no input, so the child's standard input
  // reaches end of file instead of waiting.
  WriteFile(inPath, options.input.value_or(""));

  const HANDLE input = OpenInherited(inPath, GENERIC_READ, OPEN_EXISTING);
  const HANDLE output = OpenInherited(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE error = OpenInherited(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // STARTF_USESTDHANDLES, together with the TRUE inherit flag given to CreateProcessW, makes the
  // child use these three handles.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  // With no application name, Windows takes the program from this first token. CreateProcessW may
  // modify the command line, so it is kept in a writable wstring.
  std::wstring commandLine = Quoted(WideText(program));
  for (const std::string& argument : args) {
    commandLine += L" " + Quoted(WideText(argument));
  }
  std::wstring environment = EnvironmentBlock(options);
  PROCESS_INFORMATION process{};
  // CREATE_UNICODE_ENVIRONMENT tells Windows that the block holds wide characters.
  const BOOL started =
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &process);
  // The error is saved at once, before CloseHandle can overwrite it.
  const DWORD startError = GetLastError();
  // The parent's copies are closed whether or not the start succeeded; the child keeps its own
  // inherited handles until it ends.
  for (const HANDLE handle : {input, output, error}) {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
  ProcessResult result;
  if (!started) {
    ADD_FAILURE() << "cannot start " << program << ": error " << startError;
    return result;
  }
  const auto limit = static_cast<DWORD>(options.limit.count());
  // On timeout or a failed wait the child is killed with exit code 1 and waited for, so the output
  // files are complete before they are read.
  if (WaitForSingleObject(process.hProcess, limit) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    ADD_FAILURE() << program << " did not end within " << options.limit.count() << " ms";
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.exitCode = static_cast<int>(code);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  // Errors while removing the capture files are ignored.
  std::error_code ignored;
  for (const auto& path : {outPath, errPath, inPath}) {
    std::filesystem::remove(path, ignored);
  }
  return result;
}

}  // namespace ravlen::test

#endif  // _WIN32
