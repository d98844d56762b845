// scripts/demo, run as the README tells a newcomer to, over the programs of this build.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_import_fixture.h"

namespace ravlen::test {
namespace {

using testing::HasSubstr;

// The port of the server the demo started, from its "   https://127.0.0.1:PORT/..." line.
int DemoPort(const std::string& out) {
  std::smatch m;
  const std::regex url(R"(https://127\.0\.0\.1:(\d+)/)");
  return std::regex_search(out, m, url) ? std::stoi(m[1]) : 0;
}

bool SomethingListensOn(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return connected;
}

class DemoScriptTest : public ImportTest {
 protected:
  ProcessResult RunDemo(ProcessOptions options = {}) {
    // Everything of the run belongs in the build folder: a temporary folder of the test's own
    // shows whether anything lands elsewhere.
    options.environment["TMPDIR"] = tmp_.string();
    // A work folder of the test's own, so that two runs at once stay apart.
    return RunProgram(
        "/bin/bash",
        {std::string(RAVLEN_SOURCE_DIR) + "/scripts/demo", "--headless", "--build-dir",
         RAVLEN_BUILD_DIR, "--work-dir", (dir_ / "demo").string(), "--no-build"},
        options);
  }
};

TEST_F(DemoScriptTest, ImportsTheDemoMailboxOverHttpsAndShowsWhatArrived) {
  const ProcessResult r = RunDemo();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));

  // What the demo says arrived is what the demo mailbox holds.
  std::size_t pictures = 0, contacts = 0, calendar = 0, series = 0, changed = 0, tasks = 0;
  for (const std::string& entry : ReadEntries("Kontakte")) {
    (LabelOf(entry).ends_with("(Bild)") ? pictures : contacts) += 1;
  }
  for (const std::string& entry : ReadEntries("Kalender")) {
    if (ValueOf(entry).empty()) {
      continue;
    }
    ++calendar;
    const nlohmann::json body = ParseRecord(entry);
    changed += body.contains("uid") ? 1 : 0;
    series += body["rrule"].is_object() ? 1 : 0;
  }
  tasks = ReadEntries("Aufgaben").size();
  for (const std::string& expected :
       {"Persönliches Adressbuch: " + std::to_string(contacts) + " entries, " +
            std::to_string(pictures) + " with a picture\n",
        "Persönlicher Kalender: " + std::to_string(calendar) + " entries, " +
            std::to_string(series) + " series, " + std::to_string(changed) +
            " changed occurrences\n",
        "Persönliche Aufgaben: " + std::to_string(tasks) + " entries\n"}) {
    EXPECT_THAT(r.out, HasSubstr(expected));
  }
  EXPECT_GT(pictures, 0u);
  EXPECT_GT(changed, 0u);

  const int port = DemoPort(r.out);
  ASSERT_GT(port, 0) << r.out;
  EXPECT_FALSE(SomethingListensOn(port)) << "the server is still running";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "demo" / "server-key.pem"));
}

TEST_F(DemoScriptTest, InterruptedDemoStillStopsTheServer) {
  ProcessOptions options;
  options.interruptAfter = "== importing";
  const ProcessResult r = RunDemo(options);
  EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
  const int port = DemoPort(r.out);
  ASSERT_GT(port, 0) << r.out;
  EXPECT_FALSE(SomethingListensOn(port)) << "the server is still running";
}

}  // namespace
}  // namespace ravlen::test
