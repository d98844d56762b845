// ravlen-cli as Windows runs it: its output into a file, as a script's redirection makes it.
// The other cli tests start the program the POSIX way; this one only means something on Windows.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/platform/test_files.h"

namespace {

// Runs ravlen-cli with the arguments, standard output into outputPath; the exit code.
DWORD RunCli(const std::wstring& arguments, const std::string& outputPath) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE output = CreateFileW(WideText(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(output, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring commandLine = L"\"" + WideText(RAVLEN_CLI_PATH) + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  CloseHandle(output);
  EXPECT_TRUE(started);
  if (!started) {
    return ~DWORD{0};
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// Lines end with LF on Windows too, as the command's description promises.
TEST(CliWindowsTest, OutputLinesEndWithLf) {
  TempDir dir;
  const std::string mailbox = dir / "mailbox.json";
  WriteTextFile(mailbox, R"({"version": "16.0", "stores": [
      {"storeId": "A", "name": "Erster", "folders": []},
      {"storeId": "B", "name": "Zweiter", "folders": []}]})");
  const std::string output = dir / "stores.txt";
  ASSERT_EQ(RunCli(L"--mailbox \"" + WideText(mailbox) + L"\" stores", output), 0u);
  const std::string text = ReadTextFile(output);
  EXPECT_NE(text.find("Erster\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Zweiter\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
}

#if !RAVLEN_CLI_SERVER_CLIENT
// Built without the server client (the cross-build): the Outlook commands stay, the server
// commands are refused with the reason, and the help says they are missing.
TEST(CliWindowsTest, ServerCommandsSayTheyAreNotInThisBuild) {
  TempDir dir;
  const std::string output = dir / "output.txt";
  for (const std::wstring command : {L"containers", L"import"}) {
    SCOPED_TRACE(std::string(command.begin(), command.end()));
    EXPECT_EQ(RunCli(command + L" --server https://host/ --user u", output), 2u);
    const std::string text = ReadTextFile(output);
    EXPECT_NE(text.find("is not in this build: it has no server client"), std::string::npos)
        << text;
  }
  ASSERT_EQ(RunCli(L"--help", output), 0u);
  const std::string help = ReadTextFile(output);
  EXPECT_NE(help.find("read         read one folder"), std::string::npos) << help;
  EXPECT_NE(help.find("(containers and import are not in this build: it has no server client)"),
            std::string::npos)
      << help;
  EXPECT_EQ(help.find("import       read one folder"), std::string::npos) << help;
}
#endif

}  // namespace

#endif  // _WIN32
