#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"

namespace ravlen::cli_test {

// Each test gets its own folder: the mailbox files it writes, and the temporary folder of the
// child, where the pictures that a read saves end up.
class CliTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path WriteMailbox(const nlohmann::json& mailbox,
                                     const std::string& name = "mailbox.json");
  // Runs ravlen-cli with RAVLEN_MAILBOX removed and TMPDIR set to the test's temporary folder,
  // plus what options add.
  CliResult Run(const std::vector<std::string>& args, CliOptions options = {});

  std::filesystem::path dir_;
  std::filesystem::path tmp_;
};

}  // namespace ravlen::cli_test
