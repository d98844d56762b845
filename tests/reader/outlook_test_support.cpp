/*
 * Shared fixtures for the reader tests. RecordingProgress logs every progress and error call in
 * order. OutlookTest gives each test a temporary directory, a redirected temporary folder and a
 * session, at first over a mailbox file that does not exist. Serve swaps in a session over a
 * written mailbox, reached through the COM registration when RAVLEN_TEST_THROUGH_COM is set, or
 * directly with a call counter around each opened Application.
 */
#include "tests/reader/outlook_test_support.h"

#include <stdlib.h>

#ifdef RAVLEN_TEST_THROUGH_COM
#include <objbase.h>
#endif

#include <optional>

#include "base/clock.h"
#include "base/errors.h"
#include "base/regional_settings.h"
#include "reader/appointment_item.h"
#include "reader/contact_item.h"
#include "reader/item_reading.h"
#include "reader/task_item.h"

namespace ravlen::test {

// Runs ParseBody over each record value that starts with a quote and returns the text unchanged,
// so an expected text can be wrapped in this check.
std::string CheckRecordLines(const std::string& text) {
  for (const std::string& line : SplitLines(text)) {
    const std::string value = ValueOf(line);
    if (!value.empty() && value.front() == '"') {
      ParseBody(value);
    }
  }
  return text;
}

// An empty result means fn returned normally; exceptions of other kinds pass through to the
// caller.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.ClassName() + ": " + e.what();
  } catch (const std::exception& e) {
    return std::string("std::exception: ") + e.what();
  }
  return std::string();
}

void RecordingProgress::SetStatusText(const std::string& text) {
  status = text;
  events.push_back("status:" + text);
}

void RecordingProgress::SetProgressMaximum(std::int32_t value) {
  maximum = value;
  events.push_back("max:" + std::to_string(value));
}

void RecordingProgress::SetProgressPosition(std::int32_t value) {
  position = value;
  events.push_back("pos:" + std::to_string(value));
}

// A step moves position and is also counted apart, so a test can tell steps from set positions.
void RecordingProgress::StepProgress() {
  ++position;
  ++steps;
  events.push_back("step");
}

void RecordingProgress::RepaintMainWindow() {
  ++repaints;
  events.push_back("repaint");
}

void RecordingProgress::ShowItemError(const std::string& text) {
  errors.push_back(text);
  events.push_back("error:" + text);
}

void OutlookTest::SetUp() {
#ifdef RAVLEN_TEST_THROUGH_COM
  // The class registration needs COM on the thread before the reader starts it.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
#endif
  temp_.emplace();
  dir_ = temp_->Path();
  pictures_ = dir_ / "temp";
  std::filesystem::create_directory(pictures_);
  // The reader saves contact pictures in the user's temporary folder.
  tempFolder_.emplace(kTempFolderVariable, pictures_.string());
  now_ = OleDate::FromParts({2013, 4, 1, 9, 0, 0, 0});
  // Nothing served yet: every call fails as without Outlook.
  session_.emplace(OutlookSource::ForFile((dir_ / "none.json").string()), FixedClock(), regional_);
}

void OutlookTest::TearDown() {
  // The session goes first, so nothing is using the temporary folder or the registered class while
  // they are removed; under COM the registration is revoked before COM ends on the thread.
  session_.reset();
  tempFolder_.reset();
  temp_.reset();
#ifdef RAVLEN_TEST_THROUGH_COM
  outlook_.reset();
  CoUninitialize();
#endif
}

std::string OutlookTest::WriteMailbox(const json& mailbox, const std::string& name) {
  WriteRaw(name, mailbox.dump(2));
  return (dir_ / name).string();
}

void OutlookTest::WriteRaw(const std::string& name, const std::string& text) {
  WriteFile(dir_ / name, text);
}

void OutlookTest::Serve(const std::string& mailboxPath) {
  // The old session is dropped before the registration it may still use is replaced.
  session_.reset();
#ifdef RAVLEN_TEST_THROUGH_COM
  outlook_.reset();
  outlook_.emplace(mailboxPath);
  // A default source, so under COM the reader reaches the mailbox only through the registered
  // Outlook.Application.
  session_.emplace(OutlookSource{}, FixedClock(), regional_);
#else
  // Each connection's stand-in counted from its start, as COM pays for each name once per
  // connection.
  session_.emplace(
      OutlookSource::ForFile(mailboxPath),
      [this](const OutlookSource& source) -> Result<AutomationObjectPtr> {
        Result<AutomationObjectPtr> application = OpenApplication(source);
        if (!application) {
          return application;
        }
        calls_ = std::make_shared<CallCounter>();
        return CountCalls(std::move(application).value(), calls_);
      },
      FixedClock(), regional_);
#endif
}

// Counts from the Application created last, whichever way the build reaches it.
CallCounter& OutlookTest::ServedCalls() {
#ifdef RAVLEN_TEST_THROUGH_COM
  return *outlook_->ServedCalls();
#else
  return *calls_;
#endif
}

TItemList OutlookTest::ReadContactEntries(const std::string& folder, std::int32_t index) {
  return ravlen::ReadContactItem(*session_, folder, index);
}

TItemList OutlookTest::ReadAppointmentEntries(const std::string& folder, std::int32_t index) {
  return ravlen::ReadAppointmentItem(*session_, folder, index);
}

TItemList OutlookTest::ReadTaskEntries(const std::string& folder, std::int32_t index) {
  return ravlen::ReadTaskItem(*session_, folder, index);
}

std::string OutlookTest::ReadContactItem(const std::string& folder, std::int32_t index) {
  return TextOf(ReadContactEntries(folder, index));
}

std::string OutlookTest::ReadAppointmentItem(const std::string& folder, std::int32_t index) {
  return TextOf(ReadAppointmentEntries(folder, index));
}

std::string OutlookTest::ReadTaskItem(const std::string& folder, std::int32_t index) {
  return TextOf(ReadTaskEntries(folder, index));
}

// A failed ASSERT here returns only from this helper; the calling test keeps running unless it
// checks for fatal failures.
void OutlookTest::Open(const json& mailbox) {
  Serve(WriteMailbox(mailbox));
  ASSERT_TRUE(OutlookConnect());
  const TStoreArray stores = GetStores();
  ASSERT_FALSE(stores.empty());
  SelectStore(stores.front());
}

}  // namespace ravlen::test
