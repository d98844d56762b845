// ravlen-cli: the Outlook side of Ravlen without a window, for scripts and headless use.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/errors.h"
#include "cli/command_error.h"
#include "cli/command_line.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/windows_console.h"
#include "ravlen_version.h"
#include "reader/source_selection.h"
#include "sources/data_files/data_file_application.h"
#include "sources/mailbox/mailbox_application.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "base/utf8_win.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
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

  const ravlen::Result<CommandLine> parsed = ParseCommandLine(Arguments(argc, argv));
  if (!parsed) {
    // The message, then the help to look at.
    std::cerr << "ravlen-cli: " << TerminalText(parsed.text()) << "\n";
    return kExitFailure;
  }
  const CommandLine& line = *parsed;

#ifndef _WIN32
  // A reader that goes away (`| head`) makes writes fail, which the commands report with exit
  // status 2, instead of ending the program silently.
  ::signal(SIGPIPE, SIG_IGN);
  // A standard stream that was closed must not be taken over by the next file or connection we
  // open: the output would go into it.
  // In ascending order, as open takes the lowest free number.
  bool outputClosed = false;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) == -1) {
      outputClosed = outputClosed || fd == STDOUT_FILENO;
      ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  if (outputClosed) {
    std::cout.setstate(std::ios::badbit);  // whatever is written is lost, and said so at the end
  }
#endif
  // From here on Ctrl-C and SIGTERM stop the command at its next item.
  const InterruptRequest interrupt;

  // Messages may quote names and texts from the mailbox: they reach the terminal harmlessly.
  try {
    if (line.version) {
      std::cout << "ravlen-cli " RAVLEN_VERSION "\n";
      CheckWritten(std::cout, "to standard output");
      return kExitOk;
    }
    if (line.help) {
      std::cout << (line.command ? std::string(line.command->help) : ProgramHelp());
      CheckWritten(std::cout, "to standard output");
      return kExitOk;
    }
    // The front end reads the environment; the commands are told what it says.
    ravlen::OutlookChoice choice;
    choice.mailbox = line.program.mailbox;
    choice.demo = line.program.demo;
    if (!choice.mailbox && !choice.demo) {
      choice.mailbox = ravlen::EnvironmentText("RAVLEN_MAILBOX");
      if (choice.mailbox && choice.mailbox->empty()) {
        choice.mailbox.reset();  // an empty variable counts as unset
      }
    }
    choice.pstPassword = ravlen::EnvironmentText("RAVLEN_PST_PASSWORD");
    choice.programDirectory = ravlen::ProgramDirectory();
    choice.askPassword = ravlen::PasswordFromTerminal;
    const int status =
        line.command->run(line.options, CommandContext{choice, std::cout, interrupt});
    CheckWritten(std::cout, "to standard output");
    return status;
  } catch (const std::exception& e) {
    // Also an Outlook call outside the items, for example the count of a folder.
    std::cerr << "ravlen-cli: " << TerminalText(ravlen::ErrorText(e)) << "\n";
  }
  return kExitFailure;
}
