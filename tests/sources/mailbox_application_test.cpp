// The Outlook stand-in over mailbox files that the tests write, reached as the reader reaches
// it: CreateOleObject("Outlook.Application") and calls by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/regional_settings.h"
#include "sources/automation/automation.h"
#include "sources/mailbox/mailbox_application.h"
#include "tests/support/counted_automation.h"
#include "tests/support/temp_folder.h"

namespace ravlen {
namespace {

using test::MakeSymlink;
using test::PathOf;
using test::ReadFile;
using test::TempFolder;
using test::Utf8Of;
using test::WriteFile;

namespace fs = std::filesystem;

// The mailbox written by every fixture call. Open swaps @VERSION@ for the version under test, and
// $date and $error objects stand for dates and failing members. The second store has no storeId,
// and two folders share a name in different letter case.
const char* const kMailbox = R"({
  "version": "@VERSION@",
  "stores": [
    {
      "storeId": "S-1",
      "name": "Persönliche Ordner",
      "folders": [
        { "name": "Kontakte", "defaultItemType": 2, "items": [
            { "Subject": "Erika Muster", "LastName": "Muster", "Children": 2, "Ratio": 2.5,
              "HasPicture": true, "Spouse": null, "EntryID": "E-ERIKA",
              "Birthday": { "$date": "1970-12-24 00:00:00" },
              "LastModificationTime": { "$date": "2013-03-01 19:05:09.250" },
              "Email3Address": { "$error": "Der Vorgang wurde abgelehnt." },
              "Address": { "City": "Köln", "Zip": 50667 },
              "Categories": [ "Familie", "Freunde", { "Name": "Verein" } ],
              "Attachments": [
                { "FileName": "ContactPicture.jpg", "data": "/9j/AAEC\nAwQ=" },
                { "FileName": "notes.txt", "file": "files/notes.txt" },
                { "FileName": "broken.bin", "data": "@@@@" },
                { "FileName": "gone.bin", "file": "files/missing.bin" },
                { "FileName": "empty.bin" }
              ] },
            { "Subject": "Max Mustermann" }
          ],
          "folders": [ { "name": "Unterordner", "defaultItemType": 2 } ] },
        { "name": "Kalender", "defaultItemType": 1, "items": [
            { "Subject": "Team", "IsRecurring": true, "EntryID": "E-SERIES",
              "Start": { "$date": "2013-04-01 10:00:00" },
              "RecurrencePattern": {
                "RecurrenceType": 1, "DayOfWeekMask": 10, "NoEndDate": false,
                "PatternEndDate": { "$date": "2013-06-30 00:00:00" },
                "Exceptions": [
                  { "OriginalDate": { "$date": "2013-04-08 10:00:00" }, "Deleted": true,
                    "AppointmentItem": null },
                  { "OriginalDate": { "$date": "2013-04-15 10:00:00" }, "Deleted": false,
                    "AppointmentItem": { "Subject": "Team", "EntryID": "E-MOVED",
                                         "Start": { "$date": "2013-04-15 11:00:00" } } }
                ] } },
            { "Subject": "Einzeltermin", "IsRecurring": false }
          ] },
        { "name": "KONTAKTE", "defaultItemType": 2, "items": [] },
        { "name": "Notizen" }
      ]
    },
    { "name": "Archiv 2012" }
  ]
})";

// Replaces the first occurrence of from only; kMailbox holds @VERSION@ once, and from must occur
// in text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

class MailboxApplicationTest : public ::testing::Test {
 protected:
  // The notes.txt attachment in kMailbox names files/notes.txt, so that file must exist beside
  // mailbox.json before any save.
  void SetUp() override { WriteFile(dir / "files/notes.txt", "Notizen\r\n"); }
  // Writes mailbox.json again on every call, so each application reads the given version; value()
  // stops the test if no application can be made.
  AutomationObjectPtr Open(const std::string& version = "16.0.0.10827") {
    const std::string path = dir / "mailbox.json";
    WriteFile(path, Replace(kMailbox, "@VERSION@", version));
    return CreateMailboxApplication(path).value();
  }

  // Every call makes a new Application from a newly written file.
  AutomationObjectPtr Namespace(const std::string& version = "16.0.0.10827") {
    return Open(version)->Invoke("GetNamespace", {Variant("MAPI")}).ToObject();
  }

  // Reaches the first store through Folders with index 1, then a folder in it by name.
  AutomationObjectPtr Folder(const std::string& name) {
    return Namespace()
        ->Invoke("Folders", {Variant(1)})
        .ToObject()
        ->Invoke("Folders", {Variant(name)})
        .ToObject();
  }

  // Index counts from 1, as in Outlook's collections.
  AutomationObjectPtr Contact(int index) {
    return Folder("Kontakte")->Invoke("Items", {Variant(index)}).ToObject();
  }

  // The first item of folder "K" in the first store of a mailbox file that a test wrote.
  static AutomationObjectPtr FirstItemOfK(const std::string& mailboxPath) {
    // The same chain as Folder, but over any mailbox path, for tests that write their own small
    // mailbox.
    return CreateMailboxApplication(mailboxPath)
        .value()
        ->Invoke("GetNamespace", {Variant("MAPI")})
        .ToObject()
        ->Invoke("Folders", {Variant(1)})
        .ToObject()
        ->Invoke("Folders", {Variant("K")})
        .ToObject()
        ->Invoke("Items", {Variant(1)})
        .ToObject();
  }

  // Only EOleException is caught; other exceptions escape and fail the test, and the sentinel text
  // lets a test expect that a call succeeded.
  static std::string MessageOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const EOleException& e) {
      return e.what();
    }
    return "(no EOleException)";
  }

  // Each test gets its own folder, holding mailbox.json and whatever the test writes or saves.
  TempFolder dir;
};

TEST_F(MailboxApplicationTest, ApplicationAndNamespace) {
  const AutomationObjectPtr app = Open("16.0.0.10827");
  EXPECT_EQ(app->Invoke("Version").ToText(), "16.0.0.10827");
  const AutomationObjectPtr ns = app->Invoke("GetNamespace", {Variant("MAPI")}).ToObject();
  // Logon takes its four arguments or none and returns an empty value either way.
  EXPECT_TRUE(ns->Invoke("Logon", {Variant(), Variant(), Variant(true), Variant(true)}).IsEmpty());
  EXPECT_TRUE(ns->Invoke("Logon").IsEmpty());
  // A namespace type other than MAPI is refused with its name quoted, and a missing argument is a
  // parameter-count error.
  EXPECT_EQ(MessageOf([&] { app->Invoke("GetNamespace", {Variant("IMAP")}); }),
            "Unknown namespace type \"IMAP\": only \"MAPI\" exists.");
  EXPECT_EQ(MessageOf([&] { app->Invoke("GetNamespace"); }), "Invalid number of parameters.");
}

// Outlook 2007 (12) and later list stores; older versions only the stores' root folders.
struct VersionCase {
  std::string version;
  // Whether the namespace offers Stores and GetStoreFromID; the cases show that a bare "12" counts
  // as version 12, while "Outlook", with no number, counts as older.
  bool hasStores;
};

TEST_F(MailboxApplicationTest, StoresAndRootFoldersByVersion) {
  const std::vector<VersionCase> cases = {
      {"16.0.0.10827", true}, {"12.0.4518.1014", true}, {"11.0.8169", false}, {"9.0.0.2711", false},
      {"12", true},           {"Outlook", false},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    const AutomationObjectPtr ns = Namespace(c.version);

    // The older path works with every version.
    const AutomationObjectPtr roots = ns->Invoke("Folders").ToObject();
    // Both stores' roots appear whatever the version.
    ASSERT_EQ(roots->Invoke("Count").ToInt32(), 2);
    const AutomationObjectPtr first = roots->Invoke("Item", {Variant(1)}).ToObject();
    EXPECT_EQ(first->Invoke("StoreID").ToText(), "S-1");
    EXPECT_EQ(first->Invoke("Name").ToText(), "Persönliche Ordner");
    // The root folder has neither key in the file and reports item type 0 and an empty item
    // collection.
    EXPECT_EQ(first->Invoke("DefaultItemType").ToInt32(), 0);
    EXPECT_EQ(first->Invoke("Items").ToObject()->Invoke("Count").ToInt32(), 0);
    const AutomationObjectPtr second = ns->Invoke("Folders", {Variant(2)}).ToObject();
    // The second store, which has no storeId in the file, reports store-2.
    EXPECT_EQ(second->Invoke("StoreID").ToText(), "store-2");
    EXPECT_EQ(second->Invoke("Folders").ToObject()->Invoke("Count").ToInt32(), 0);
    EXPECT_EQ(
        ns->Invoke("GetFolderFromID", {Variant("store-2")}).ToObject()->Invoke("Name").ToText(),
        "Archiv 2012");
    // A store ID given to GetFolderFromID returns that store's root, whose 4 subfolders are the
    // file's four.
    EXPECT_EQ(ns->Invoke("GetFolderFromID", {Variant("S-1")})
                  .ToObject()
                  ->Invoke("Folders")
                  .ToObject()
                  ->Invoke("Count")
                  .ToInt32(),
              4);
    EXPECT_EQ(MessageOf([&] { ns->Invoke("GetFolderFromID", {Variant("S-9")}); }),
              "No folder with the ID \"S-9\".");

    // Members the version lacks cannot even be resolved, so a caller that checks GetIdOfName sees
    // the older interface.
    EXPECT_EQ(ns->GetIdOfName("Stores").has_value(), c.hasStores);
    EXPECT_EQ(ns->GetIdOfName("GetStoreFromID").has_value(), c.hasStores);
    if (!c.hasStores) {
      EXPECT_EQ(MessageOf([&] { ns->Invoke("Stores"); }), "Unknown name.");
      EXPECT_EQ(MessageOf([&] { ns->Invoke("GetStoreFromID", {Variant("S-1")}); }),
                "Unknown name.");
      continue;
    }
    const AutomationObjectPtr stores = ns->Invoke("Stores").ToObject();
    ASSERT_EQ(stores->Invoke("Count").ToInt32(), 2);
    const AutomationObjectPtr store = stores->Invoke("Item", {Variant(2)}).ToObject();
    EXPECT_EQ(store->Invoke("StoreID").ToText(), "store-2");
    EXPECT_EQ(store->Invoke("GetRootFolder").ToObject()->Invoke("Name").ToText(), "Archiv 2012");
    const AutomationObjectPtr byId = ns->Invoke("GetStoreFromID", {Variant("S-1")}).ToObject();
    const AutomationObjectPtr root = byId->Invoke("GetRootFolder").ToObject();
    EXPECT_EQ(root->Invoke("Name").ToText(), "Persönliche Ordner");
    EXPECT_EQ(root->Invoke("StoreID").ToText(), "S-1");
    EXPECT_EQ(ns->Invoke("Stores", {Variant(1)}).ToObject()->Invoke("StoreID").ToText(), "S-1");
    // Store IDs match exactly: s-1 finds nothing, although names ignore case.
    EXPECT_EQ(MessageOf([&] { ns->Invoke("GetStoreFromID", {Variant("s-1")}); }),
              "No store with the ID \"s-1\".");
  }
}

TEST_F(MailboxApplicationTest, FoldersOfAStore) {
  const AutomationObjectPtr root =
      Namespace()->Invoke("GetFolderFromID", {Variant("S-1")}).ToObject();
  const AutomationObjectPtr folders = root->Invoke("Folders").ToObject();
  ASSERT_EQ(folders->Invoke("Count").ToInt32(), 4);
  // Folders keep the file's order; Notizen has no defaultItemType and reports 0, and all four
  // report the store's ID.
  const std::vector<std::pair<std::string, int>> expected = {
      {"Kontakte", 2}, {"Kalender", 1}, {"KONTAKTE", 2}, {"Notizen", 0}};
  for (int i = 1; i <= 4; ++i) {
    const AutomationObjectPtr folder = folders->Invoke("Item", {Variant(i)}).ToObject();
    EXPECT_EQ(folder->Invoke("Name").ToText(), expected[i - 1].first);
    EXPECT_EQ(folder->Invoke("DefaultItemType").ToInt32(), expected[i - 1].second);
    EXPECT_EQ(folder->Invoke("StoreID").ToText(), "S-1");
  }
  // A subfolder is reached by name from its parent, then by index from there.
  const AutomationObjectPtr contacts = root->Invoke("Folders", {Variant("Kontakte")}).ToObject();
  const AutomationObjectPtr sub = contacts->Invoke("Folders", {Variant(1)}).ToObject();
  EXPECT_EQ(sub->Invoke("Name").ToText(), "Unterordner");
  EXPECT_EQ(sub->Invoke("Items").ToObject()->Invoke("Count").ToInt32(), 0);
  EXPECT_EQ(sub->Invoke("Folders").ToObject()->Invoke("Count").ToInt32(), 0);
}

// A folder's EntryID is its place in the store, so two folders of one name (in any letter
// case) have two, and GetFolderFromID finds each of them again.
TEST_F(MailboxApplicationTest, FoldersByTheirEntryID) {
  const AutomationObjectPtr ns = Namespace();
  const AutomationObjectPtr root = ns->Invoke("GetFolderFromID", {Variant("S-1")}).ToObject();
  EXPECT_EQ(root->Invoke("EntryID").ToText(), "S-1");
  const AutomationObjectPtr folders = root->Invoke("Folders").ToObject();
  const AutomationObjectPtr sub =
      folders->Invoke("Item", {Variant(1)}).ToObject()->Invoke("Folders", {Variant(1)}).ToObject();
  // Expected IDs append each folder's 1-based index to the store ID. A lookup by name in any case
  // reaches the first Kontakte, S-1/1, not KONTAKTE at S-1/3.
  const struct {
    AutomationObjectPtr folder;
    const char* entryId;
    const char* name;
  } cases[] = {
      {folders->Invoke("Item", {Variant(1)}).ToObject(), "S-1/1", "Kontakte"},
      {folders->Invoke("Item", {Variant(3)}).ToObject(), "S-1/3", "KONTAKTE"},
      {root->Invoke("Folders", {Variant("kontakte")}).ToObject(), "S-1/1", "Kontakte"},
      {sub, "S-1/1/1", "Unterordner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entryId);
    EXPECT_EQ(c.folder->Invoke("EntryID").ToText(), c.entryId);
    // The second argument names the store, in the order Outlook's GetFolderFromID takes them.
    const AutomationObjectPtr found =
        ns->Invoke("GetFolderFromID", {Variant(c.entryId), Variant("S-1")}).ToObject();
    EXPECT_EQ(found->Invoke("Name").ToText(), c.name);
    EXPECT_EQ(found->Invoke("EntryID").ToText(), c.entryId);
  }
  // Every malformed or dangling ID fails alike: an index past the end, index 0, a missing
  // subfolder, an empty or non-numeric part, a doubled slash and an unknown store.
  for (const char* bad : {"S-1/5", "S-1/0", "S-1/1/9", "S-1/", "S-1/x", "S-1//1", "S-9/1"}) {
    EXPECT_EQ(MessageOf([&] { ns->Invoke("GetFolderFromID", {Variant(bad)}); }),
              std::string("No folder with the ID \"") + bad + "\".");
  }
}

TEST_F(MailboxApplicationTest, NamesIgnoreLetterCase) {
  const AutomationObjectPtr app = Open();
  // Member names match in any letter case, not only folder names.
  EXPECT_EQ(app->Invoke("vErSiOn").ToText(), "16.0.0.10827");
  const AutomationObjectPtr ns = app->Invoke("getnamespace", {Variant("mapi")}).ToObject();
  const AutomationObjectPtr root =
      ns->Invoke("FOLDERS", {Variant("PERSÖNLICHE ordner")}).ToObject();
  EXPECT_EQ(root->Invoke("storeid").ToText(), "S-1");
  // Two folders differ only in case: a name reaches the first of them.
  const AutomationObjectPtr contacts = root->Invoke("folders", {Variant("kontakte")}).ToObject();
  EXPECT_EQ(contacts->Invoke("Name").ToText(), "Kontakte");
  EXPECT_EQ(contacts->Invoke("items").ToObject()->Invoke("count").ToInt32(), 2);
}

TEST_F(MailboxApplicationTest, CollectionsCountFromOne) {
  const AutomationObjectPtr folder = Folder("Kontakte");
  const AutomationObjectPtr items = folder->Invoke("Items").ToObject();
  EXPECT_EQ(items->Invoke("Count").ToInt32(), 2);
  EXPECT_EQ(items->Invoke("Item", {Variant(1)}).ToObject()->Invoke("Subject").ToText(),
            "Erika Muster");
  EXPECT_EQ(folder->Invoke("Items", {Variant(2)}).ToObject()->Invoke("Subject").ToText(),
            "Max Mustermann");
  // Item also takes the double 2.0 as index 2, and answers to item in lower case.
  EXPECT_EQ(items->Invoke("item", {Variant(2.0)}).ToObject()->Invoke("Subject").ToText(),
            "Max Mustermann");
  // The message quotes each bad index unchanged, 65536 included, together with the collection's
  // size of 2.
  for (int bad : {0, -1, 3, 65536}) {
    EXPECT_EQ(
        MessageOf([&] { folder->Invoke("Items", {Variant(bad)}); }),
        "Index " + std::to_string(bad) + " is out of range: the collection holds 2 elements.");
  }
  EXPECT_EQ(MessageOf([&] { items->Invoke("Item"); }), "Invalid number of parameters.");
  // A text that is no number, or an object, is a type mismatch rather than a range error.
  EXPECT_EQ(MessageOf([&] { items->Invoke("Item", {Variant("zwei")}); }),
            "Type mismatch: \"zwei\" is no index.");
  EXPECT_EQ(MessageOf([&] { items->Invoke("Item", {Variant(AutomationObjectPtr(items))}); }),
            "Type mismatch: an object is no index.");
  // A property given an argument it does not take fails on the count.
  EXPECT_EQ(MessageOf([&] { items->Invoke("Count", {Variant(1)}); }),
            "Invalid number of parameters.");
}

TEST_F(MailboxApplicationTest, UnknownFolderName) {
  const AutomationObjectPtr root =
      Namespace()->Invoke("GetFolderFromID", {Variant("S-1")}).ToObject();
  // Inside a folder the message names the parent; at the namespace level, with no parent, it names
  // only the folder sought.
  EXPECT_EQ(MessageOf([&] { root->Invoke("Folders", {Variant("Aufgaben")}); }),
            "No folder named \"Aufgaben\" in \"Persönliche Ordner\".");
  // A folder name that looks like a number is still a name.
  EXPECT_EQ(MessageOf([&] { root->Invoke("Folders", {Variant("1")}); }),
            "No folder named \"1\" in \"Persönliche Ordner\".");
  EXPECT_EQ(MessageOf([&] { Namespace()->Invoke("Folders", {Variant("Öffentlich")}); }),
            "No folder named \"Öffentlich\".");
}

struct ValueCase {
  std::string member;
  Variant expected;
};

TEST_F(MailboxApplicationTest, ItemValues) {
  // The cases cover each JSON value kind: text, integer, fraction, true, null as an empty Variant,
  // and $date with and without milliseconds.
  const std::vector<ValueCase> cases = {
      {"Subject", Variant("Erika Muster")},
      {"Children", Variant(2)},
      {"Ratio", Variant(2.5)},
      {"HasPicture", Variant(true)},
      {"Spouse", Variant()},
      {"Birthday", Variant(OleDate::FromParts({1970, 12, 24}))},
      {"LastModificationTime", Variant(OleDate::FromParts({2013, 3, 1, 19, 5, 9, 250}))},
  };
  const AutomationObjectPtr item = Contact(1);
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.member);
    const Variant byCall = item->Invoke(c.member);
    // The type is compared on its own, so Children must come back with an integer's type, whatever
    // Variant equality allows across types.
    EXPECT_EQ(byCall.GetType(), c.expected.GetType());
    EXPECT_EQ(byCall, c.expected);
    // The same value must come through the two-step read: a name resolved to a DispatchId, then
    // GetProperty.
    const std::optional<DispatchId> id = item->GetIdOfName(c.member);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(item->GetProperty(*id), c.expected);
  }
}

// Ids from the two-step read stay tied to their names, however resolutions and reads mix.
TEST_F(MailboxApplicationTest, ResolvedIdsKeepTheirMembers) {
  const AutomationObjectPtr item = Contact(1);
  // subject repeats Subject in lower case to show that one member keeps one id.
  const std::vector<std::string> names = {"Subject", "LastName", "Children", "subject"};
  std::vector<DispatchId> ids;
  for (const std::string& name : names) {
    const std::optional<DispatchId> id = item->GetIdOfName(name);
    ASSERT_TRUE(id.has_value()) << name;
    ids.push_back(*id);
  }
  EXPECT_EQ(ids[0], ids[3]);  // one member, one id
  EXPECT_NE(ids[0], ids[1]);
  // Reads run out of resolution order and one id is read twice, so an id cannot depend on the name
  // resolved last.
  EXPECT_EQ(item->GetProperty(ids[2]), Variant(2));
  EXPECT_EQ(item->GetProperty(ids[1]).ToText(), "Muster");
  EXPECT_EQ(item->GetProperty(ids[0]).ToText(), "Erika Muster");
  EXPECT_EQ(item->GetProperty(ids[2]), Variant(2));
}

TEST_F(MailboxApplicationTest, NestedObjectsAndArrays) {
  const AutomationObjectPtr item = Contact(1);
  // A nested JSON object comes back as an automation object whose members also ignore letter case.
  const AutomationObjectPtr address = item->Invoke("Address").ToObject();
  EXPECT_EQ(address->Invoke("City").ToText(), "Köln");
  EXPECT_EQ(address->Invoke("zip").ToInt32(), 50667);
  // A JSON array becomes a collection counted from 1, whose elements may be plain values or
  // objects; an index passed to the member reaches an element directly.
  const AutomationObjectPtr categories = item->Invoke("Categories").ToObject();
  EXPECT_EQ(categories->Invoke("Count").ToInt32(), 3);
  EXPECT_EQ(categories->Invoke("Item", {Variant(1)}).ToText(), "Familie");
  EXPECT_EQ(item->Invoke("Categories", {Variant(2)}).ToText(), "Freunde");
  EXPECT_EQ(item->Invoke("Categories", {Variant(3)}).ToObject()->Invoke("Name").ToText(), "Verein");
  // A plain value takes no index.
  EXPECT_EQ(MessageOf([&] { item->Invoke("Subject", {Variant(1)}); }),
            "Invalid number of parameters.");
}

TEST_F(MailboxApplicationTest, ErrorMembersRaiseTheirText) {
  const AutomationObjectPtr item = Contact(1);
  // The $error text is raised as the exception message when the member is read.
  EXPECT_EQ(MessageOf([&] { item->Invoke("Email3Address"); }), "Der Vorgang wurde abgelehnt.");
  // In the two-step read the name resolves; the read fails.
  const std::optional<DispatchId> id = item->GetIdOfName("Email3Address");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(MessageOf([&] { item->GetProperty(*id); }), "Der Vorgang wurde abgelehnt.");
}

TEST_F(MailboxApplicationTest, UnknownMembers) {
  // Members come from each item's own keys, so Birthday exists only on the first contact.
  const AutomationObjectPtr item = Contact(2);
  EXPECT_EQ(MessageOf([&] { item->Invoke("Birthday"); }), "Unknown name.");
  EXPECT_FALSE(item->GetIdOfName("Birthday").has_value());
  // The Application has no Quit member.
  EXPECT_EQ(MessageOf([&] { Open()->Invoke("Quit"); }), "Unknown name.");
  // A folder has no item members such as Subject.
  EXPECT_FALSE(Folder("Kontakte")->GetIdOfName("Subject").has_value());
  // An id never handed out by GetIdOfName is not found.
  EXPECT_EQ(MessageOf([&] { item->GetProperty(99); }), "Member not found.");
}

TEST_F(MailboxApplicationTest, AttachmentsSaveTheirBytes) {
  const AutomationObjectPtr attachments = Contact(1)->Invoke("Attachments").ToObject();
  ASSERT_EQ(attachments->Invoke("Count").ToInt32(), 5);
  const AutomationObjectPtr picture = attachments->Invoke("Item", {Variant(1)}).ToObject();
  EXPECT_EQ(picture->Invoke("FileName").ToText(), "ContactPicture.jpg");
  // Saving writes the decoded data bytes to the given path.
  const std::string picturePath = dir / "RavlenE-ERIKA.jpg";
  EXPECT_TRUE(picture->Invoke("SaveAsFile", {Variant(picturePath)}).IsEmpty());
  // The newline inside the base64 text is skipped: its 12 other characters decode to these 8
  // bytes.
  EXPECT_EQ(ReadFile(picturePath), std::string("\xFF\xD8\xFF\x00\x01\x02\x03\x04", 8));

  // "file" is taken relative to the mailbox file's folder, not the working directory.
  const AutomationObjectPtr notes = attachments->Invoke("Item", {Variant(2)}).ToObject();
  notes->Invoke("saveasfile", {Variant(dir / "saved-notes.txt")});
  EXPECT_EQ(ReadFile(dir / "saved-notes.txt"), "Notizen\r\n");

  // The three failures are bad base64, a missing file and an attachment with neither source; the
  // missing file's message varies by system, so only its path is checked.
  EXPECT_EQ(MessageOf([&] {
              attachments->Invoke("Item", {Variant(3)})
                  .ToObject()
                  ->Invoke("SaveAsFile", {Variant(dir / "x.bin")});
            }),
            "The attachment \"broken.bin\" cannot be saved: its \"data\" is not base64.");
  EXPECT_NE(MessageOf([&] {
              attachments->Invoke("Item", {Variant(4)})
                  .ToObject()
                  ->Invoke("SaveAsFile", {Variant(dir / "x.bin")});
            }).find("files/missing.bin"),
            std::string::npos);
  EXPECT_EQ(MessageOf([&] {
              attachments->Invoke("Item", {Variant(5)})
                  .ToObject()
                  ->Invoke("SaveAsFile", {Variant(dir / "x.bin")});
            }),
            "The attachment \"empty.bin\" cannot be saved: it has neither \"data\" nor \"file\".");
  // None of the failed saves leaves a file behind.
  EXPECT_FALSE(fs::exists(dir / "x.bin"));
  // An item has no SaveAsFile, an attachment no GetRecurrencePattern.
  EXPECT_FALSE(Contact(1)->GetIdOfName("SaveAsFile").has_value());
  EXPECT_FALSE(picture->GetIdOfName("GetRecurrencePattern").has_value());
}

// "file" is relative to the mailbox's folder, and nothing outside it is read: a crafted mailbox
// must not make the import upload /etc/shadow as a picture.
TEST_F(MailboxApplicationTest, AttachmentFilesStayInsideTheMailboxFolder) {
  TempFolder outside;
  WriteFile(outside / "secret.txt", "secret");
  const std::string secret = outside / "secret.txt";
  // A path from the mailbox's folder that climbs out through .. to the secret.
  const std::string up = Utf8Of(fs::relative(PathOf(secret), dir.Path()));  // "../ravlen-..."
  struct Case {
    std::string file;
    std::string reason;  // empty: saved
  };
  const std::string refused = "it lies outside the mailbox's folder";
  // Paths that resolve back into files/ are saved. An absolute path, any path that climbs out, and
  // . (the folder itself) are refused.
  std::vector<Case> cases = {
      {"files/notes.txt", ""}, {"files/../files/./notes.txt", ""}, {secret, refused},
      {up, refused},           {"files/../" + up, refused},        {".", refused},
  };
#ifdef _WIN32
  // A drive, a drive's root, a drive-relative path and a share all lie elsewhere.
  for (const std::string file : {"C:/windows/win.ini", "\\windows\\win.ini", "C:secret.txt",
                                 "\\\\server\\share\\secret.txt"}) {
    cases.push_back({file, refused});
  }
  // The system's own words for a file that is not there.
  std::error_code missing;
  (void)fs::canonical(dir.Path() / "files" / "missing.bin", missing);
  cases.push_back({"files/missing.bin", missing.message()});
#else
  for (const std::string file : {"/etc/passwd", "/proc/self/environ"}) {
    cases.push_back({file, refused});
  }
  // Elsewhere the expected reason is the usual text for a missing file.
  cases.push_back({"files/missing.bin", "No such file or directory"});
#endif
  // Links only mean something where this system and user can make them.
  if (MakeSymlink(PathOf(secret), PathOf(dir / "files/link-out.txt"))) {
    ASSERT_TRUE(MakeSymlink(outside.Path(), PathOf(dir / "files/folder-out")));
    ASSERT_TRUE(MakeSymlink(PathOf(dir / "files/notes.txt"), PathOf(dir / "files/link-in.txt")));
    cases.push_back({"files/link-in.txt", ""});
    cases.push_back({"files/link-out.txt", refused});
    cases.push_back({"files/folder-out/secret.txt", refused});
  }
  const std::string mailbox = dir / "attachments.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Backslashes are doubled so that Windows paths survive as JSON string text; other characters
    // pass through as they are.
    std::string quoted;  // as a JSON string's inside
    for (const char ch : c.file) {
      quoted += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    }
    WriteFile(mailbox, R"({"version":"16.0","stores":[{"folders":[{"name":"K","items":[
      {"Attachments":[{"FileName":"ContactPicture.jpg","file":")" +
                           quoted + R"("}]}]}]}]})");
    // Each case writes a new mailbox with one attachment and opens a new application from it.
    const AutomationObjectPtr attachment =
        FirstItemOfK(mailbox)->Invoke("Attachments", {Variant(1)}).ToObject();
    const std::string saved = dir / "saved.jpg";
    // Removing the old copy first makes the exists check below speak for this case alone.
    fs::remove(PathOf(saved));
    const std::string message =
        MessageOf([&] { attachment->Invoke("SaveAsFile", {Variant(saved)}); });
    if (c.reason.empty()) {
      EXPECT_EQ(message, "(no EOleException)");
      EXPECT_EQ(ReadFile(saved), "Notizen\r\n");
    } else {
      // A refused path is quoted as written in the file, followed by the reason.
      EXPECT_EQ(message, "The attachment \"ContactPicture.jpg\" cannot be saved: \"" + c.file +
                             "\": " + c.reason);
      EXPECT_FALSE(fs::exists(PathOf(saved)));
    }
  }
}

TEST_F(MailboxApplicationTest, SaveAsFileNeverFollowsALink) {
  const std::string target = dir / "victim.txt";
  WriteFile(target, "keep");
  // A link named as the save target points at victim.txt; the save must fail rather than write
  // through it.
  if (!MakeSymlink(target, dir / "RavlenE-ERIKA.jpg")) {
    GTEST_SKIP() << "this system does not let this user make links";
  }
  const AutomationObjectPtr picture = Contact(1)->Invoke("Attachments", {Variant(1)}).ToObject();
  EXPECT_THROW(picture->Invoke("SaveAsFile", {Variant(dir / "RavlenE-ERIKA.jpg")}), EOleException);
  // The link's target keeps its content.
  EXPECT_EQ(ReadFile(target), "keep");
}

TEST_F(MailboxApplicationTest, RecurrencePatternWithExceptions) {
  const AutomationObjectPtr calendar = Folder("Kalender");
  const AutomationObjectPtr series = calendar->Invoke("Items", {Variant(1)}).ToObject();
  // GetRecurrencePattern reads the RecurrencePattern object written on the series in the file.
  const AutomationObjectPtr pattern = series->Invoke("GetRecurrencePattern").ToObject();
  EXPECT_EQ(pattern->Invoke("RecurrenceType").ToInt32(), 1);
  EXPECT_EQ(pattern->Invoke("DayOfWeekMask").ToInt32(), 10);
  EXPECT_FALSE(pattern->Invoke("NoEndDate").ToBool());
  EXPECT_EQ(pattern->Invoke("PatternEndDate").ToDate(), OleDate::FromParts({2013, 6, 30}));

  // Exceptions keep the file's order: a deleted occurrence with a null AppointmentItem, then a
  // moved one with its own item.
  const AutomationObjectPtr exceptions = pattern->Invoke("Exceptions").ToObject();
  ASSERT_EQ(exceptions->Invoke("Count").ToInt32(), 2);
  const AutomationObjectPtr deleted = exceptions->Invoke("Item", {Variant(1)}).ToObject();
  EXPECT_EQ(deleted->Invoke("OriginalDate").ToDate(), OleDate::FromParts({2013, 4, 8, 10}));
  EXPECT_TRUE(deleted->Invoke("Deleted").ToBool());
  const AutomationObjectPtr moved = exceptions->Invoke("Item", {Variant(2)}).ToObject();
  EXPECT_FALSE(moved->Invoke("Deleted").ToBool());
  const AutomationObjectPtr occurrence = moved->Invoke("AppointmentItem").ToObject();
  EXPECT_EQ(occurrence->Invoke("Start").ToDate(), OleDate::FromParts({2013, 4, 15, 11}));
  // The moved occurrence carries its own EntryID, E-MOVED, apart from the series' E-SERIES.
  EXPECT_NE(occurrence->Invoke("EntryID"), series->Invoke("EntryID"));

  // An occurrence is an item too, and a single appointment has no pattern in the file.
  EXPECT_EQ(MessageOf([&] { occurrence->Invoke("GetRecurrencePattern"); }),
            "The item has no recurrence pattern.");
  EXPECT_EQ(MessageOf([&] {
              calendar->Invoke("Items", {Variant(2)}).ToObject()->Invoke("GetRecurrencePattern");
            }),
            "The item has no recurrence pattern.");
}

// Calls count as the COM backend pays them with a real Outlook: each invocation, each name lookup
// that neither the object nor its type made before, and one type query per object.
TEST_F(MailboxApplicationTest, CallsCountAsComPaysThem) {
  // All from one Application object: what is known of a type is known per connection.
  const auto counter = std::make_shared<test::CallCounter>();
  // CountCalls wraps the Application so that the counter sees calls on the objects reached through
  // it.
  const AutomationObjectPtr contacts = test::CountCalls(Open(), counter)
                                           ->Invoke("GetNamespace", {Variant("MAPI")})
                                           .ToObject()
                                           ->Invoke("Folders", {Variant(1)})
                                           .ToObject()
                                           ->Invoke("Folders", {Variant("Kontakte")})
                                           .ToObject()
                                           ->Invoke("Items")
                                           .ToObject();
  const AutomationObjectPtr first = contacts->Invoke("Item", {Variant(1)}).ToObject();
  const AutomationObjectPtr second = contacts->Invoke("Item", {Variant(2)}).ToObject();
  EXPECT_GT(counter->Calls(), 0u);
  // Reset drops the calls spent walking down to the items, so the counts below start from zero.
  counter->Reset();
  EXPECT_EQ(counter->Calls(), 0u);
  first->Invoke("Subject");                                     // type, lookup, invocation: 3
  const auto id = first->GetIdOfName("LastName");               // 4
  first->GetProperty(*id);                                      // 5
  first->GetIdOfName("NoSuchName");                             // a failing lookup too: 6
  EXPECT_THROW(first->Invoke("NoSuchName"), EOleException);     // known to fail here: 6
  EXPECT_THROW(first->Invoke("Email3Address"), EOleException);  // 8
  first->Invoke("Attachments").ToObject()->Invoke("Count");     // 10, and 3 on the new object
  EXPECT_EQ(counter->Calls(), 13u);
  // Another object of the type: the names the type resolved cost nothing more.
  second->Invoke("Subject");          // type, invocation: 15
  second->GetIdOfName("LastName");    // 15
  second->GetIdOfName("NoSuchName");  // an unknown name is asked again: 16
  EXPECT_EQ(counter->Calls(), 16u);
  // A new connection knows nothing yet.
  const auto again = std::make_shared<test::CallCounter>();
  test::CountCalls(Open(), again)->Invoke("Version");  // type, lookup, invocation
  EXPECT_EQ(again->Calls(), 3u);
  // The new connection's calls go to its own counter and leave the first one at 16.
  EXPECT_EQ(counter->Calls(), 16u);
}

TEST_F(MailboxApplicationTest, ObjectsOutliveTheApplication) {
  AutomationObjectPtr item;
  {
    const AutomationObjectPtr app = Open();
    item = app->Invoke("GetNamespace", {Variant("MAPI")})
               .ToObject()
               ->Invoke("Folders", {Variant(1)})
               .ToObject()
               ->Invoke("Folders", {Variant("Kontakte")})
               .ToObject()
               ->Invoke("Items", {Variant(1)})
               .ToObject();
  }
  // The file is gone before the read, so the item's values come from what was read at opening,
  // after the Application's pointer was released.
  fs::remove(dir / "mailbox.json");
  EXPECT_EQ(item->Invoke("Subject").ToText(), "Erika Muster");
}

TEST_F(MailboxApplicationTest, OtherProgIdsAreUnknown) {
  // The empty string and the bare Outlook are refused like any other unknown ProgID.
  for (const char* progId : {"Word.Application", "Outlook", ""}) {
    EXPECT_EQ(MessageOf([&] { CreateOleObject(progId); }), "Invalid class string") << progId;
  }
#ifndef _WIN32
  // Outlook itself is reached only through COM; its mailbox stand-in is made by its own call.
  EXPECT_EQ(MessageOf([&] { CreateOleObject("Outlook.Application"); }), "Invalid class string");
#endif
  EXPECT_EQ(Open()->Invoke("Version").ToText(), "16.0.0.10827");
}

// Values the file holds but that are no automation values fail when read, with the member
// named; the rest of the item stays readable.
TEST_F(MailboxApplicationTest, BadValuesFailWhenRead) {
  const std::string path = dir / "values.json";
  // Nested far deeper than any real value: the message must not write it out recursively.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Big is 2^32 and Negative is one below the 32-bit minimum, while Low is the minimum itself and
  // fits. Start names 30 February, End uses a T separator, Due is a number, and the $error values
  // are no text.
  WriteFile(path, R"({"version":"16.0","stores":[{"folders":[{"name":"K","items":[
    {"Subject":"ok","Big":4294967296,"Negative":-2147483649,"Low":-2147483648,
     "Start":{"$date":"2013-02-30 10:00:00"},"End":{"$date":"2013-02-01T10:00:00"},
     "Due":{"$date":17},"Oops":{"$error":42},"Long":{"$error":[")" +
                      std::string(300, 'x') + R"("]},
     "DeepError":{"$error":)" +
                      deep + R"(},"DeepDate":{"$date":)" + deep + "}}]}]}]}");
  const AutomationObjectPtr item = FirstItemOfK(path);
  EXPECT_EQ(item->Invoke("Subject").ToText(), "ok");
  // -2147483647 - 1 spells the 32-bit minimum without a literal that overflows int.
  EXPECT_EQ(item->Invoke("Low").ToInt32(), -2147483647 - 1);
  EXPECT_EQ(MessageOf([&] { item->Invoke("Big"); }),
            "The value of \"Big\" (4294967296) does not fit in a 32-bit integer.");
  EXPECT_NE(MessageOf([&] { item->Invoke("Negative"); }).find("does not fit"), std::string::npos);
  for (const char* member : {"Start", "End", "Due"}) {
    EXPECT_NE(MessageOf([&] {
                item->Invoke(member);
              }).find("The value of \"" + std::string(member) + "\" is no date"),
              std::string::npos)
        << member;
  }
  EXPECT_EQ(MessageOf([&] { item->Invoke("Oops"); }), "42");
  // Long's error value is shown as its JSON text cut to 200 characters, the bracket and quote plus
  // 198 x's, followed by three dots.
  EXPECT_EQ(MessageOf([&] { item->Invoke("Long"); }), "[\"" + std::string(198, 'x') + "...");
  // Past 32 levels a fixed placeholder replaces the value, both as an error text and inside the
  // date message.
  EXPECT_EQ(MessageOf([&] { item->Invoke("DeepError"); }),
            "(a value nested more than 32 levels deep)");
  EXPECT_EQ(MessageOf([&] { item->Invoke("DeepDate"); }),
            "The value of \"DeepDate\" is no date: (a value nested more than 32 levels deep) "
            "does not read yyyy-mm-dd hh:nn:ss or yyyy-mm-dd hh:nn:ss.zzz.");
}

// Indexes are 32-bit: a folder may hold more items than a 16-bit counter reaches.
TEST_F(MailboxApplicationTest, LargeFolder) {
  constexpr int kItems = 70000;
  std::string json = R"({"version":"16.0","stores":[{"folders":[{"name":"Kontakte","items":[)";
  for (int i = 1; i <= kItems; ++i) {
    // Every item but the first is preceded by a comma.
    json += (i > 1 ? ",{\"Subject\":\"" : "{\"Subject\":\"") + std::to_string(i) + "\"}";
  }
  json += "]}]}]}";
  const std::string path = dir / "large.json";
  WriteFile(path, json);
  const AutomationObjectPtr folder = CreateMailboxApplication(path)
                                         .value()
                                         ->Invoke("GetNamespace", {Variant("MAPI")})
                                         .ToObject()
                                         ->Invoke("Folders", {Variant(1)})
                                         .ToObject()
                                         ->Invoke("Folders", {Variant(1)})
                                         .ToObject();
  EXPECT_EQ(folder->Invoke("Items").ToObject()->Invoke("Count").ToInt32(), kItems);
  // Indexes just below, at and just above 65536, and the last one, each reach the item whose
  // subject is its own number.
  for (int index : {1, 65535, 65536, 65537, kItems}) {
    EXPECT_EQ(folder->Invoke("Items", {Variant(index)}).ToObject()->Invoke("Subject").ToText(),
              std::to_string(index));
  }
  // One past the last item is out of range.
  EXPECT_THROW(folder->Invoke("Items", {Variant(kItems + 1)}), EOleException);
}

}  // namespace
}  // namespace ravlen
