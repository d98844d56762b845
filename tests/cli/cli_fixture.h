#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/item_text.h"
#include "tests/support/mailbox_builder.h"
#include "tests/support/temp_folder.h"

namespace ravlen::test {

// Runs the real ravlen-cli with args and waits for it.
ProcessResult RunCli(const std::vector<std::string>& args, const ProcessOptions& options = {});

// Each test gets its own folder: the mailbox files it writes, and the temporary folder of the
// child, where the pictures that a read saves end up.
class CliTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path WriteMailbox(const nlohmann::json& mailbox,
                                     const std::string& name = "mailbox.json");
  // Runs ravlen-cli with RAVLEN_MAILBOX removed, TMPDIR set to the test's temporary folder and
  // XDG_STATE_HOME (where the import journal lives) to a folder of the test's, plus what options
  // add.
  ProcessResult Run(const std::vector<std::string>& args, ProcessOptions options = {});

  std::optional<TempFolder> folder_;
  std::filesystem::path dir_;
  std::filesystem::path tmp_;
};

}  // namespace ravlen::test
