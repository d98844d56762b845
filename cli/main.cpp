// ravlen-cli: the Outlook side of Ravlen without a window, for scripts and headless use.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/system_services.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/windows_console.h"
#include "ravlen_version.h"
#include "reader/source_selection.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "base/utf8_win.h"
#endif

namespace {

// Texts inside the program are UTF-8. Windows hands main its arguments in the ANSI code page,
// which cannot hold every store or folder name, so they are taken from the wide command line.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) {
      args.push_back(ravlen::WideToUtf8(wide[i]));
    }
    ::LocalFree(wide);
  }
  return args;
#else
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ravlen::cli;
  const ConsoleSession console;
  std::ios::sync_with_stdio(false);

  const std::vector<std::string> args = Arguments(argc, argv);
  CommandLine line;
  try {
    line = ParseCommandLine(args);
  } catch (const UsageError& e) {
    std::cerr << "ravlen-cli: " << TerminalText(ravlen::ErrorText(e)) << "\nTry 'ravlen-cli "
              << (e.command() == Command::None ? "" : std::string(CommandName(e.command())) + " ")
              << "--help'.\n";
    return kExitFailure;
  }

  // Messages may quote names and texts from the mailbox: they reach the terminal harmlessly.
  try {
    if (line.version) {
      std::cout << "ravlen-cli " RAVLEN_VERSION "\n";
      CheckWritten(std::cout, "to standard output");
      return kExitOk;
    }
    if (line.help) {
      std::cout << HelpText(line.command);
      CheckWritten(std::cout, "to standard output");
      return kExitOk;
    }
    ravlen::OutlookChoice choice;
    choice.mailbox = line.mailbox;
    if (!choice.mailbox) {
      choice.mailbox = ravlen::EnvironmentText("RAVLEN_MAILBOX");
      if (choice.mailbox && choice.mailbox->empty()) {
        choice.mailbox.reset();  // an empty variable counts as unset
      }
    }
    choice.pstPassword = ravlen::EnvironmentText("RAVLEN_PST_PASSWORD");
    choice.programDirectory = ravlen::ProgramDirectory();
    const int status = RunCommand(line, ravlen::ChooseOutlookSource(choice), std::cout);
    CheckWritten(std::cout, "to standard output");
    return status;
  } catch (const std::exception& e) {
    // Also an Outlook call outside the items, for example the count of a folder.
    std::cerr << "ravlen-cli: " << TerminalText(ravlen::ErrorText(e)) << "\n";
  }
  return kExitFailure;
}
