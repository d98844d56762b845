// Each folder of the sample files read and imported into the stand-in server: nothing the
// reader delivers fails on the way. (The OST's PersonMetadata holds Outlook.com's nameless
// people records; they read, but the server refuses all but one as duplicates of a nameless
// contact.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/connection.h"
#include "core/import_run.h"
#include "reader/outlook.h"
#include "sources/mailbox/mailbox_application.h"
#include "tests/support/quiet_progress.h"
#include "tests/support/scoped_env.h"
#include "tests/tools/zelmo-standin/support/in_process_standin.h"
#include "zelmo/client/zelmo20_rpc.h"

namespace ravlen {
namespace {

const std::string kSamples = RAVLEN_OUTLOOK_SAMPLES;

// The connection and the run without anybody watching: no question, no log; what they would
// show is kept.
class Quiet : public ImportProgress, public ConnectProgress {
 public:
  void SetStatusText(const std::string&) override {}
  void SetProgressMaximum(std::int32_t) override {}
  void SetProgressPosition(std::int32_t) override {}
  void StepProgress() override {}
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void EntryFailed(std::size_t, const std::string& name, const std::string& text,
                   bool showBox) override {
    if (showBox) {
      messages.push_back(text);
    }
    messages.push_back(name + ": " + text);
  }
  void ShowInformation(const std::string&, const std::string& text) override {
    messages.push_back(text);
  }
  bool ConfirmSilentMode(const std::string&) override { return true; }
  void ProcessPendingEvents() override {}
  std::optional<std::string> ChooseLogFile(const std::string&) override { return std::nullopt; }
  bool StopRequested() override { return false; }
  RerunChoice ChooseRerun(const RerunQuestion&) override { return RerunChoice::SendAll; }
  void EntrySkipped(std::size_t, const std::string&) override {}
  void ShowNote(const std::string& text) override { messages.push_back(text); }

  std::vector<std::string> messages;
};

TEST(ImportDataFile, EveryFolderOfTheSamplesImportsWithNothingFailed) {
  std::optional<test::ScopedEnv> tz(std::in_place, "TZ", "Europe/Berlin");
  tzset();
  struct Case {
    const char* file;
    const char* folder;
    DataKind tab;
    std::size_t leftOut;  // distribution lists among the contacts: a note each, no failure
    std::size_t entries;
  };
  const Case cases[] = {
      {"dist-list.pst", "Contacts", DataKind::Addressbook, 1, 2},
      {"dist-list.pst", "Calendar", DataKind::Calendar, 0, 3},
      {"SampleContacts.pst", "Contacts", DataKind::Addressbook, 0, 6},
      {"mtnman1965@outlook.com.ost", "Contacts", DataKind::Addressbook, 1, 4},
      {"mtnman1965@outlook.com.ost", "Calendar", DataKind::Calendar, 0, 2},
      {"mtnman1965@outlook.com.ost", "Tasks", DataKind::Tasks, 0, 2},
  };
  standin_test::InProcessStandin server;
  PictureFolder pictures;  // the pictures outlive the reading sessions, as a window's do
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.folder);
    test::ItemErrorsProgress reading;
    TItemList list;
    {
      OutlookSession session(OutlookSource::ForFile(kSamples + "/" + c.file));
      session.UsePictureFolder(pictures);
      ASSERT_TRUE(session.OutlookConnect());
      session.SelectStore(session.GetStores().at(0));
      session.ReadFolder(c.folder, list, reading);
    }
    EXPECT_TRUE(reading.errors.empty()) << ::testing::PrintToString(reading.errors);
    EXPECT_EQ(reading.notes.size(), c.leftOut);
    EXPECT_EQ(list.size(), c.entries);

    Quiet quiet;
    TZ20Rpc rpc(
        ComposeServerAddress("http://", "127.0.0.1:" + std::to_string(server.port()), "index.php"));
    ASSERT_EQ(ConnectToServer(rpc, "demo", "demo", quiet).outcome, ConnectOutcome::Connected);
    const auto containers = nlohmann::json::parse(
        rpc.GetContainer(ApplicationName(c.tab), "personal", rpc.accountId()).value_or("[]"));
    ASSERT_FALSE(containers.empty());
    ImportOptions options;
    options.tab = c.tab;
    options.TargetContainerId = containers.at(0).at("id").get<std::string>();
    ImportRun run(rpc, quiet, options);
    const ImportSummary summary = run.Run(list);
    EXPECT_EQ(summary.failed, 0u) << ::testing::PrintToString(quiet.messages);
    EXPECT_EQ(summary.walked, c.entries);
    // Left out, not sent and not failed: the log and the notes say so, nothing else does.
    EXPECT_EQ(summary.empty, c.leftOut);
    std::vector<std::string> notes;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (list[k].kind == ItemKind::NotImported) {
        notes.push_back("Item No. " + std::to_string(k) + "\"" + list[k].name +
                        "\" -> Verteilerliste, nicht importiert");
      }
    }
    EXPECT_EQ(notes.size(), c.leftOut);
    EXPECT_EQ(run.ImportLog(), notes);
    EXPECT_EQ(quiet.messages, notes);
  }
  tz.reset();
  tzset();
}

}  // namespace
}  // namespace ravlen
