#include "cli_fixture.h"

#include <cstdlib>

namespace ravlen::cli_test {

void CliTest::SetUp() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "ravlen-cli-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
  tmp_ = dir_ / "tmp";
  std::filesystem::create_directory(tmp_);
}

void CliTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::filesystem::path CliTest::WriteMailbox(const nlohmann::json& mailbox,
                                            const std::string& name) {
  const std::filesystem::path path = dir_ / name;
  WriteFile(path, mailbox.dump(2));
  return path;
}

CliResult CliTest::Run(const std::vector<std::string>& args, CliOptions options) {
  options.environment.try_emplace("RAVLEN_MAILBOX", std::nullopt);
  options.environment.try_emplace("TMPDIR", tmp_.string());
  return RunCli(args, options);
}

}  // namespace ravlen::cli_test
