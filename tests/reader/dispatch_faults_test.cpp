// The COM backend when Outlook misbehaves: the stand-in behind real IDispatch, with faults.
// Only Windows has COM, so these cases only exist there.
#ifdef _WIN32

#include <objbase.h>
#include <windows.h>

#include <string>
#include <thread>

#include "base/errors.h"
#include "base/utf8_win.h"
#include "reader/item_reading.h"
#include "sources/automation/automation.h"
#include "tests/reader/outlook_test_support.h"

namespace ravlen::test {
namespace {

std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = size > 0 ? WideToUtf8(std::wstring_view(text, size)) : std::string();
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}

class DispatchFaultsTest : public OutlookTest {
 protected:
  // Reads the folder once without faults, then again with Outlook gone after 0, 1, 2, ...
  // calls, until a read gets through. Every read that Outlook's end cut short must fail its item
  // with a message that names the lost connection; no item may come out with values silently
  // left empty.
  void CheckDisconnectAtEveryCall(const json& folder) {
    const std::string name = folder["name"];
    OpenFolders(json::array({folder}));
    TItemList expected;
    ASSERT_TRUE(ReadFolder(name, expected));
    ASSERT_FALSE(expected.empty());
    // The system's text for the code, or the code itself where the system has none (Wine).
    std::string disconnected = SystemText(static_cast<DWORD>(RPC_E_DISCONNECTED));
    if (disconnected.empty()) {
      disconnected = "80010108";
    }

    for (std::uint64_t calls = 0; calls < 1000; ++calls) {
      SCOPED_TRACE("Outlook gone after " + std::to_string(calls) + " calls");
      progress_ = RecordingProgress();
      outlook_->SetFaults({calls, false});
      TItemList list;
      std::string escaped;
      try {
        ReadFolder(name, list);
      } catch (const Exception& e) {
        escaped = e.what();  // the folder's kind or count, before any item
      }
      outlook_->SetFaults({});
      if (escaped.empty() && progress_.errors.empty()) {
        EXPECT_EQ(list, expected);
        return;
      }
      EXPECT_TRUE(list.empty()) << FormatEntry(list.front());
      const std::string message = escaped.empty() ? progress_.errors.at(0) : escaped;
      // Before any item, the folder's count has a message of its own.
      const bool named = message.find(disconnected) != std::string::npos ||
                         message.find("Unknown number of items") != std::string::npos;
      EXPECT_TRUE(named) << message;
    }
    ADD_FAILURE() << "the read never got through";
  }
};

TEST_F(DispatchFaultsTest, OutlookGoneMidReadFailsTheItem) {
  // A series with a changed occurrence and a contact with a picture: every object that the
  // reader reaches gets cut off once.
  json series = Appointment({{"IsRecurring", true}, {"ReminderSet", true}});
  series["RecurrencePattern"] = {
      {"RecurrenceType", 1},
      {"Interval", 1},
      {"DayOfWeekMask", 2},
      {"NoEndDate", false},
      {"PatternEndDate", Date("2013-06-01 00:00:00")},
      {"Exceptions", json::array({{{"OriginalDate", Date("2013-04-08 10:00:00")},
                                   {"Deleted", false},
                                   {"AppointmentItem",
                                    Appointment({{"Start", Date("2013-04-08 12:00:00")}})}}})}};
  const json folders[] = {
      Folder("Aufgaben", 3, json::array({Task()})),
      Folder("Kalender", 1, json::array({series})),
      Folder("Kontakte", 2,
             json::array({Contact({{"Spouse", "Max"},
                                   {"HasPicture", true},
                                   {"Attachments", json::array({{{"FileName", "ContactPicture.jpg"},
                                                                 {"data", "QUJD"}}})}})})),
  };
  for (const json& folder : folders) {
    SCOPED_TRACE(folder["name"].get<std::string>());
    CheckDisconnectAtEveryCall(folder);
    OutlookDisconnect();
  }
}

// Outlook may describe an error by its own code alone.
TEST_F(DispatchFaultsTest, AnErrorWithOnlyACodeGetsTheCodesText) {
  OpenFolders(
      json::array({Folder("Aufgaben", 3, json::array({Task({{"Body", {{"$error", "x"}}}})}))}));
  outlook_->SetFaults({std::nullopt, true});
  TItemList list;
  ReadFolder("Aufgaben", list);
  const std::string text = SystemText(5);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(progress_.errors, (std::vector<std::string>{"Zeile 1, Fehler EOleException: " + text}));
}

// OleInitialize is balanced once, and only where it succeeded.
TEST(ComStartTest, InitialisedOnceAndEndedOnlyWhereStarted) {
  std::thread([&] {
    // COM already running in the other mode: ours fails and must not end the caller's.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    OleInitializeThread();
    OleUninitializeThread();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE) << "COM was ended";
    CoUninitialize();
    CoUninitialize();
  }).join();
  std::thread([&] {
    // Connected twice, disconnected once: COM is ended all the same.
    OleInitializeThread();
    OleInitializeThread();
    OleUninitializeThread();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK) << "COM is still running";
    CoUninitialize();
  }).join();
}

}  // namespace
}  // namespace ravlen::test

#endif  // _WIN32
