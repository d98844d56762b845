// ravlen-cli as Windows runs it: its output into a file, as a script's redirection makes it.
// The other cli tests start the program the POSIX way; this one only means something on Windows.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using ravlen::test::ProcessResult;
using ravlen::test::RunProgram;
using ravlen::test::TempFolder;
using ravlen::test::WriteFile;

ProcessResult RunCli(const std::vector<std::string>& args) {
  return RunProgram(RAVLEN_CLI_PATH, args);
}

// Lines end with LF on Windows too, as the command's description promises.
TEST(CliWindowsTest, OutputLinesEndWithLf) {
  TempFolder dir;
  const std::string mailbox = dir / "mailbox.json";
  WriteFile(mailbox, R"({"version": "16.0", "stores": [
      {"storeId": "A", "name": "Erster", "folders": []},
      {"storeId": "B", "name": "Zweiter", "folders": []}]})");
  const ProcessResult r = RunCli({"--mailbox", mailbox, "stores"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Erster\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Zweiter\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
}

// Without Outlook (nothing registered as "Outlook.Application") and without a mailbox, the
// command says why Outlook cannot be reached, as COM tells it, and what can be read instead.
TEST(CliWindowsTest, WithoutOutlookTheReasonIsNamed) {
  ravlen::test::ProcessOptions options;
  options.environment["RAVLEN_MAILBOX"] = std::nullopt;
  const ProcessResult r = RunProgram(RAVLEN_CLI_PATH, {"stores"}, options);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "ravlen-cli: Outlook is not reachable: Outlook could not be started (Invalid class "
            "string); give an Outlook data file (.pst or .ost) or a mailbox file with --mailbox "
            "FILE (or in RAVLEN_MAILBOX), or --demo for the demo mailbox\n");
}

#if !RAVLEN_CLI_SERVER_CLIENT
// Built without the server client (the cross-build): the Outlook commands stay, the server
// commands are refused with the reason, and the help says they are missing.
TEST(CliWindowsTest, ServerCommandsSayTheyAreNotInThisBuild) {
  for (const std::string command : {"containers", "import"}) {
    SCOPED_TRACE(command);
    const ProcessResult r = RunCli({command, "--server", "https://host/", "--user", "u"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("is not in this build: it has no server client"), std::string::npos)
        << r.err;
  }
  const ProcessResult r = RunCli({"--help"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("read         read one folder"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(containers and import are not in this build: it has no server client)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("import       read one folder"), std::string::npos) << r.out;
}
#endif

}  // namespace

#endif  // _WIN32
