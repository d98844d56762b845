/*
 * Starts ravlen-cli for tests and gives each test its own folder, which holds its mailbox files,
 * the child's temporary folder and its state folder. SetUp must run before WriteMailbox or Run,
 * which both build paths from dir_.
 */
#include "cli_fixture.h"

namespace ravlen::test {

ProcessResult RunCli(const std::vector<std::string>& args, const ProcessOptions& options) {
  return RunProgram(RAVLEN_CLI_PATH, args, options);
}

void CliTest::SetUp() {
  folder_.emplace("ravlen-cli-test");
  dir_ = folder_->Path();
  tmp_ = dir_ / "tmp";
  std::filesystem::create_directory(tmp_);
}

void CliTest::TearDown() {
  folder_.reset();
}

std::filesystem::path CliTest::WriteMailbox(const nlohmann::json& mailbox,
                                            const std::string& name) {
  const std::filesystem::path path = dir_ / name;
  WriteFile(path, mailbox.dump(2));
  return path;
}

ProcessResult CliTest::Run(const std::vector<std::string>& args, ProcessOptions options) {
  // try_emplace leaves any value the caller already set in options alone, so a test can override
  // these three.
  options.environment.try_emplace("RAVLEN_MAILBOX", std::nullopt);
  options.environment.try_emplace("TMPDIR", tmp_.string());
  // The import journal too: each test's servers are new.
  options.environment.try_emplace("XDG_STATE_HOME", (dir_ / "state").string());
  return RunCli(args, options);
}

}  // namespace ravlen::test
