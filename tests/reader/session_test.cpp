/*
 * Tests the Outlook session: connecting to a mailbox source, parsing its major version, listing
 * stores and folders, counting and reading items by folder path or identity, and choosing a source
 * from a front end's options. Most tests use the fixture's Serve or OpenFolders to point the
 * shared session at a JSON mailbox written into the test directory. They then call the free
 * functions that act on that session. A few build their own OutlookSession to show that sessions
 * stay apart. Calls must run in order: connect, then select a store, then list, count or read
 * folders. Out of that order they are expected to throw EOleException, and errors are compared as
 * the text ErrorOf returns, which starts with the exception's class name.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "reader/item_reading.h"
#include "reader/outlook.h"
#include "reader/source_selection.h"
#include "tests/reader/outlook_test_support.h"

namespace ravlen::test {
namespace {

// Builds a mailbox with the given version and two stores: ID-A holds folders of default item types
// 2 and 1, and ID-B holds one of type 3. Tests that need several stores, names and per-store
// folders share it.
json TwoStores(const std::string& version) {
  return json{
      {"version", version},
      {"stores",
       json::array({json{{"storeId", "ID-A"},
                         {"name", "Persönliche Ordner"},
                         {"folders", json::array({Folder("Kontakte", 2), Folder("Kalender", 1)})}},
                    json{{"storeId", "ID-B"},
                         {"name", "Archiv"},
                         {"folders", json::array({Folder("Aufgaben", 3)})}}})}};
}

// Adds nothing to OutlookTest; dir_, progress_, Serve, Session and the free helpers all come from
// that fixture.
class SessionTest : public OutlookTest {};

// Only the digits before the first dot count, so "14.0.0.7109" gives 14.
TEST_F(SessionTest, ConnectReadsTheMajorVersion) {
  Serve(WriteMailbox(OneStoreMailbox({}, "14.0.0.7109")));
  ASSERT_TRUE(OutlookConnect());
  EXPECT_EQ(Session().MajorVersion(), 14);
  EXPECT_NE(Session().Namespace(), nullptr);
}

// Each case must fail with ErrorKind::Outlook and leave MajorVersion at 0.
TEST_F(SessionTest, ConnectFailsQuietly) {
  struct Case {
    const char* name;
    std::string fileText;  // empty: no file at all
  };
  // The bad versions match inputs ParseMajorVersion rejects below: "16" has no dot, ".16" has no
  // digits before it, and 65547 is above 65535.
  const Case cases[] = {
      {"missing mailbox", ""},
      {"malformed mailbox", "{\"version\": \"16.0\", \"stores\": ["},
      {"version without a dot", OneStoreMailbox({}, "16").dump()},
      {"version without digits", OneStoreMailbox({}, ".16").dump()},
      {"version that is no number", OneStoreMailbox({}, "xvi.0").dump()},
      {"version beyond 16 bits", OneStoreMailbox({}, "65547.0").dump()},
      {"negative version", OneStoreMailbox({}, "-12.0").dump()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".json";
    // An empty text writes no file, so Serve is given a path that does not exist; that is the
    // missing-mailbox case.
    if (!c.fileText.empty()) {
      WriteRaw(name, c.fileText);
    }
    Serve((dir_ / name).string());
    const Status connected = OutlookConnect();
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.kind(), ErrorKind::Outlook);
    const std::string& reason = connected.text();
    EXPECT_EQ(Session().MajorVersion(), 0);
    // A case counts as a version failure only by its name; the two mailbox cases do not contain
    // "version".
    const bool badVersion = std::string(c.name).find("version") != std::string::npos;
    // On the Outlook kind the reason names no file, so the loop moves on before the file-name
    // check below.
    if (badVersion && Session().Source().kind == OutlookSource::Kind::Outlook) {
      // Through COM the version is Outlook's own: there is no mailbox file to name.
      EXPECT_NE(reason.find("Outlook gives no usable version"), std::string::npos) << reason;
      continue;
    }
    // The reason names the mailbox, so nobody has to load it again to say why.
    EXPECT_NE(reason.find(name), std::string::npos) << reason;
    // A mailbox file with a bad version must give both the file's name and this phrase.
    if (badVersion) {
      EXPECT_NE(reason.find("gives no usable Outlook version"), std::string::npos) << reason;
    }
  }
}

// "16." shows that a trailing dot is enough, "012.5" that leading zeros are read, and 65535 is the
// largest value accepted. In the rejected list, a leading space or "+" fails, "1a.0" fails because
// every character before the dot must be a digit, and 65536 is one past the limit.
TEST(MajorVersionTest, DigitsBeforeTheFirstDot) {
  const std::pair<std::string, int> good[] = {
      {"14.0.0.7109", 14}, {"9.0", 9}, {"16.", 16}, {"012.5", 12}, {"65535.0", 65535}};
  for (const auto& [text, major] : good) {
    EXPECT_EQ(ParseMajorVersion(text), major) << text;
  }
  for (const std::string text : {"", ".", "16", "a.1", "1a.0", " 14.0", "+14.0", "65536.0"}) {
    EXPECT_THROW(ParseMajorVersion(text), EConvertError) << text;
  }
}

// Front ends that are told names rather than picking from a list.
TEST_F(SessionTest, StoresAndFoldersByName) {
  // A session of its own over the file, so ConnectSession and SelectStoreByName work on this
  // object and not on the fixture's session.
  OutlookSession session(OutlookSource::ForFile(WriteMailbox(TwoStores("16.0"))));
  ConnectSession(session);
  SelectStoreByName(session, "Archiv");
  // FindFolder takes a store name and a folder name; default item type 3 comes back as
  // kFolderKindTasks.
  EXPECT_EQ(FindFolder(session, "Archiv", "Aufgaben").Kind, kFolderKindTasks);
  // Only the selected store's folders are searched and listed: "Kontakte" exists in the other
  // store but is not found in "Archiv".
  EXPECT_EQ(ErrorOf([&] { FindFolder(session, "Archiv", "Kontakte"); }),
            "ESourceSelection: the store \"Archiv\" has no folder named \"Kontakte\" (folders: "
            "\"Aufgaben\")");
  // An unknown store name lists every store name, in mailbox order.
  EXPECT_EQ(ErrorOf([&] { SelectStoreByName(session, "Nirgends"); }),
            "ESourceSelection: there is no store named \"Nirgends\" (stores: \"Persönliche "
            "Ordner\", \"Archiv\")");
}

// The session is built and connected inside ErrorOf, so the failure arrives as the exception's
// text.
TEST_F(SessionTest, ASessionThatCannotConnectSaysWhy) {
  const std::string error = ErrorOf([&] {
    OutlookSession session(OutlookSource::ForFile((dir_ / "none.json").string()));
    ConnectSession(session);
  });
  // rfind with position 0 checks that the message starts with this prefix; the missing file's name
  // must follow in the message.
  EXPECT_EQ(error.rfind("ESourceSelection: Outlook is not reachable: ", 0), 0u) << error;
  EXPECT_NE(error.find("none.json"), std::string::npos) << error;
}

// Version "16" has no dot, so connect fails, but the application and namespace set before the
// version check stay in place.
TEST_F(SessionTest, FailedVersionKeepsWhatWasAssignedBefore) {
  Serve(WriteMailbox(OneStoreMailbox({}, "16")));
  EXPECT_FALSE(OutlookConnect());
  EXPECT_NE(Session().Application(), nullptr);
  EXPECT_NE(Session().Namespace(), nullptr);
}

TEST_F(SessionTest, StoresNamesAndFoldersOnEitherPath) {
  // 11 and below have no Stores collection: the namespace's top-level folders stand for them.
  for (const std::string version : {"16.0.0.10827", "12.0", "11.0.5604", "9.0"}) {
    SCOPED_TRACE(version);
    Serve(WriteMailbox(TwoStores(version)));
    ASSERT_TRUE(OutlookConnect());
    const TStoreArray stores = GetStores();
    ASSERT_EQ(stores, (TStoreArray{"ID-A", "ID-B"}));
    EXPECT_EQ(GetStoreName("ID-A"), "Persönliche Ordner");
    EXPECT_EQ(GetStoreName("ID-B"), "Archiv");

    SelectStore("ID-B");
    const TFolderArray folders = GetFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].Name, "Aufgaben");
    EXPECT_EQ(folders[0].Kind, kFolderKindTasks);

    SelectStore("ID-A");
    EXPECT_EQ(GetFolders().size(), 2u);
    // Disconnecting at the end of each round lets the next Serve and connect start from an empty
    // session.
    OutlookDisconnect();
  }
}

// Only default item types 1, 2 and 3 map to kinds (9, 10 and 13); 0, 4 and 5 give -1. "Seltsam",
// at 2 + 65536, also gives -1, so the whole value is compared, not its low 16 bits.
TEST_F(SessionTest, FolderKindsByDefaultItemType) {
  // OpenFolders leaves the session connected with a store selected, since GetFolders throws
  // without a store.
  OpenFolders(json::array({Folder("Posteingang", 0), Folder("Kalender", 1), Folder("Kontakte", 2),
                           Folder("Aufgaben", 3), Folder("Journal", 4), Folder("Notizen", 5),
                           Folder("Seltsam", 2 + 65536)}));
  const TFolderArray folders = GetFolders();
  std::vector<std::pair<std::string, std::int32_t>> seen;
  for (const TFolder& f : folders) {
    seen.emplace_back(f.Name, f.Kind);
  }
  const std::vector<std::pair<std::string, std::int32_t>> expected = {
      {"Posteingang", -1}, {"Kalender", 9}, {"Kontakte", 10}, {"Aufgaben", 13},
      {"Journal", -1},     {"Notizen", -1}, {"Seltsam", -1}};
  EXPECT_EQ(seen, expected);
}

// A store with an empty folder array lists nothing and raises nothing.
TEST_F(SessionTest, StoreWithoutSubfoldersHasNoFolders) {
  OpenFolders(json::array());
  EXPECT_TRUE(GetFolders().empty());
}

// Replaces the folder's "folders" member with the given children; the folder is taken by value, so
// the caller's JSON is left unchanged.
json WithSubfolders(json folder, std::vector<json> subfolders) {
  folder["folders"] = std::move(subfolders);
  return folder;
}

// Served by the stand-in directly and, in the Windows build, through COM; the data files have a
// table of their own over the sample files.
TEST_F(SessionTest, FoldersAtEveryDepthByTheirPaths) {
  // One contact is reused throughout; each folder's count is simply how often it is listed in that
  // folder.
  const json contact = Contact();
  OpenFolders(json::array(
      {WithSubfolders(Folder("Kontakte", 2, json::array({contact, contact})),
                      {WithSubfolders(Folder("Lieferanten", 2, json::array({contact})),
                                      {Folder("A/B", 2, json::array({contact}))})}),
       WithSubfolders(Folder("Posteingang", 0),
                      {Folder("Familie", 2, json::array({contact, contact, contact}))}),
       WithSubfolders(
           Folder("Kalender", 1),
           {Folder("Feiertage", 1, json::array({Appointment({{"Subject", "Neujahr"}})}))}),
       Folder("Kontakte", 2, json::array({contact})), Folder("C:\\Daten", 3)}));
  // Paths join levels with "/". Inside a name a "/" becomes "\/" and a backslash is doubled, so
  // "A/B" reads "A\/B" and "C:\Daten" reads "C:\\Daten".
  struct Row {
    std::string path;
    std::int32_t kind;
    std::int32_t count;
  };
  // A second folder of a name is listed under a name of its own, and found by it.
  const std::vector<Row> expected = {
      {"Kontakte", kFolderKindContacts, 2},
      {"Kontakte/Lieferanten", kFolderKindContacts, 1},
      {"Kontakte/Lieferanten/A\\/B", kFolderKindContacts, 1},
      {"Posteingang", kFolderKindOther, 0},
      {"Posteingang/Familie", kFolderKindContacts, 3},
      {"Kalender", kFolderKindCalendar, 0},
      {"Kalender/Feiertage", kFolderKindCalendar, 1},
      {"Kontakte [2]", kFolderKindContacts, 1},
      {"C:\\\\Daten", kFolderKindTasks, 0},
  };
  // Folders come depth first: each folder is followed by its subfolders before the next sibling,
  // so the second top-level "Kontakte" comes after all of Kalender.
  const TFolderArray folders = GetFolders();
  ASSERT_EQ(folders.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(folders[i].Name, expected[i].path);
    EXPECT_EQ(folders[i].Kind, expected[i].kind) << expected[i].path;
    // Counts cover only a folder's own items: "Kontakte" gives 2, not 2 plus its subfolders' 1 and
    // 1.
    EXPECT_EQ(GetItemCount(folders[i].Name), expected[i].count) << expected[i].path;
  }

  TItemList list;
  // An entry's name is the subject followed by a date in parentheses; the date comes from the
  // appointment Appointment builds, which is given only a Subject here.
  EXPECT_TRUE(ReadFolder("Kalender/Feiertage", list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Neujahr (01.04.2013)");
  // Typed by a user: a backslash that escapes nothing stands for itself.
  EXPECT_EQ(FindFolder(Session(), "Persönliche Ordner", "C:\\Daten").Name, "C:\\\\Daten");
  // Here "\/" is an escape, so "A/B" is matched as one folder name under Lieferanten, not as two
  // levels.
  EXPECT_EQ(FindFolder(Session(), "Persönliche Ordner", "Kontakte/Lieferanten/A\\/B").Kind,
            kFolderKindContacts);
  // A path that is not found raises this message instead of returning zero.
  EXPECT_EQ(ErrorOf([&] { GetItemCount("Kalender/Ferien"); }),
            "EOleException: Unknown number of items in folder \"Kalender/Ferien\"!");
}

// Two folders of one parent with the same name, or names that differ in letter case only, are
// two folders: listed apart, each with its own EntryID, and counted and read whole by their
// listed path (as the window does) and by their identity (as the command line does).
TEST_F(SessionTest, SameNamedSiblingsAreTwoFolders) {
  // Builds a task folder, default type 3, with an empty name and one task per subject; named gives
  // it its name afterwards.
  const auto tasks = [](std::vector<std::string> subjects) {
    std::vector<json> items;
    for (const std::string& subject : subjects) {
      items.push_back(NamedTask(subject));
    }
    return Folder("", 3, items);
  };
  const auto named = [](json folder, const std::string& name) {
    folder["name"] = name;
    return folder;
  };
  // A duplicate sibling gets the next free " [n]". The second "Aufgaben" skips [2] because a
  // sibling already has that name and gets [3]. "aufgaben" differs only in case, counts as a
  // duplicate and gets [4]. A parent's suffix carries into its children's paths, as in "Projekte
  // [2]/Kunde".
  OpenFolders(json::array(
      {named(tasks({"a1"}), "Aufgaben"), named(tasks({"b1", "b2"}), "Aufgaben"),
       named(tasks({"c1", "c2", "c3"}), "aufgaben"), named(tasks({"d1"}), "Aufgaben [2]"),
       WithSubfolders(named(tasks({}), "Projekte"),
                      {named(tasks({"e1"}), "Kunde"), named(tasks({"f1", "f2"}), "KUNDE")}),
       WithSubfolders(named(tasks({}), "Projekte"), {named(tasks({"g1"}), "Kunde")})}));
  const struct {
    std::string path;
    std::vector<std::string> subjects;
  } expected[] = {
      {"Aufgaben", {"a1"}},
      {"Aufgaben [3]", {"b1", "b2"}},  // "Aufgaben [2]" is another folder's own name
      {"aufgaben [4]", {"c1", "c2", "c3"}},
      {"Aufgaben [2]", {"d1"}},
      {"Projekte", {}},
      {"Projekte/Kunde", {"e1"}},
      {"Projekte/KUNDE [2]", {"f1", "f2"}},
      {"Projekte [2]", {}},
      {"Projekte [2]/Kunde", {"g1"}},
  };
  const TFolderArray folders = GetFolders();
  ASSERT_EQ(folders.size(), std::size(expected));
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const auto& row = expected[i];
    SCOPED_TRACE(row.path);
    EXPECT_EQ(folders[i].Name, row.path);
    // Every folder needs its own non-empty EntryID, checked against each folder listed before it.
    EXPECT_FALSE(folders[i].EntryID.empty());
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_NE(folders[i].EntryID, folders[j].EntryID) << folders[j].Name;
    }
    const auto count = static_cast<std::int32_t>(row.subjects.size());
    EXPECT_EQ(GetItemCount(row.path), count);
    // Counting by the TFolder itself must agree with counting by its listed path.
    EXPECT_EQ(Session().GetItemCount(folders[i]), count);
    // The suffixed path typed into FindFolder resolves to the same folder identity as the listing.
    EXPECT_EQ(FindFolder(Session(), "Persönliche Ordner", row.path).EntryID, folders[i].EntryID);
    TItemList byPath;
    TItemList byIdentity;
    ASSERT_TRUE(ReadFolder(row.path, byPath));
    ASSERT_TRUE(Session().ReadFolder(folders[i], byIdentity, progress_));
    std::vector<std::string> subjects;
    for (const ItemEntry& entry : byPath) {
      subjects.push_back(entry.name.substr(0, entry.name.find(' ')));  // "a1 (02.04.2026)"
    }
    EXPECT_EQ(subjects, row.subjects);
    // Reading by identity must give the same entries, in the same order, as reading by path.
    EXPECT_EQ(byIdentity, byPath);
  }
  // Without a listing to go by (the store chosen anew), a path is followed level by level.
  SelectStore(GetStores().at(0));
  // The suffixed paths too must still give each folder's own count once the earlier listing no
  // longer applies.
  for (const auto& row : expected) {
    EXPECT_EQ(GetItemCount(row.path), static_cast<std::int32_t>(row.subjects.size())) << row.path;
  }
  // Not listed so: no folder, however Outlook itself would look the name up.
  EXPECT_EQ(ErrorOf([&] { FindFolder(Session(), "Persönliche Ordner", "aufgaben"); })
                .rfind("ESourceSelection: the store \"Persönliche Ordner\" has no folder named "
                       "\"aufgaben\"",
                       0),
            0u);
}

// Three contacts count 3, an empty folder counts 0, and an unknown name raises.
TEST_F(SessionTest, ItemCountAndItsMessage) {
  OpenFolders(json::array(
      {Folder("Kontakte", 2, json::array({Contact(), Contact(), Contact()})), Folder("Leer", 2)}));
  EXPECT_EQ(GetItemCount("Kontakte"), 3);
  EXPECT_EQ(GetItemCount("Leer"), 0);
  // Quotes inside the name are put into the message as they are, not escaped.
  EXPECT_EQ(ErrorOf([&] { GetItemCount("Gibt \"es\" nicht"); }),
            "EOleException: Unknown number of items in folder \"Gibt \"es\" nicht\"!");
}

// A non-ASCII name from GetFolders must work unchanged as the path for GetItemCount.
TEST_F(SessionTest, FolderNamesPassAsUtf8) {
  OpenFolders(json::array({Folder("Geschäftskontakte äöü ß", 2, json::array({Contact()}))}));
  const TFolderArray folders = GetFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(GetItemCount(folders[0].Name), 1);
}

// Before any connect, each call throws EOleException; GetItemCount gives the same message as for a
// folder that does not exist.
TEST_F(SessionTest, CallsWithoutConnectionOrStoreRaiseInsteadOfCrashing) {
  EXPECT_THROW(GetStores(), EOleException);
  EXPECT_THROW(GetStoreName("x"), EOleException);
  EXPECT_THROW(GetFolders(), EOleException);
  EXPECT_EQ(ErrorOf([&] { GetItemCount("Kontakte"); }),
            "EOleException: Unknown number of items in folder \"Kontakte\"!");
  TItemList list;
  EXPECT_THROW(ReadFolder("Kontakte", list), EOleException);

  Serve(WriteMailbox(Mailbox(json::array({Folder("Kontakte", 2)}))));
  ASSERT_TRUE(OutlookConnect());
  // Being connected is not enough: a store must be selected before folders can be listed, and an
  // unknown store id is refused.
  EXPECT_THROW(GetFolders(), EOleException);  // no store selected yet
  EXPECT_THROW(SelectStore("no such store"), EOleException);
}

// Disconnecting clears the application, the namespace and the selected store, so GetFolders raises
// as it does before a connect.
TEST_F(SessionTest, DisconnectEndsTheSession) {
  OpenFolders(json::array({Folder("Kontakte", 2)}));
  OutlookDisconnect();
  EXPECT_EQ(Session().Application(), nullptr);
  EXPECT_EQ(Session().Namespace(), nullptr);
  EXPECT_TRUE(Session().SelectedStoreId().empty());
  EXPECT_THROW(GetFolders(), EOleException);
}

// A second connect over another file replaces the first: the version is the new file's and the
// store list is available at once.
TEST_F(SessionTest, ReconnectReplacesTheSession) {
  Serve(WriteMailbox(TwoStores("11.0"), "old.json"));
  ASSERT_TRUE(OutlookConnect());
  EXPECT_EQ(Session().MajorVersion(), 11);
  Serve(WriteMailbox(TwoStores("15.0"), "new.json"));
  ASSERT_TRUE(OutlookConnect());
  EXPECT_EQ(Session().MajorVersion(), 15);
  EXPECT_EQ(GetStores().size(), 2u);
}

// Outlook's objects belong to the thread that made them: every call from another thread is
// refused with a message that says so, and the session stays usable on its own thread.
TEST_F(SessionTest, AnotherThreadIsRefused) {
  // Six calls are made from the other thread, and each must be refused with the same
  // EForeignThread text.
  OpenFolders(json::array({Folder("Aufgaben", 3, json::array({Task()}))}));
  std::vector<std::string> errors;
  std::thread other([&] {
    TItemList list;
    // Each call runs through ErrorOf on its own, so one refusal does not stop the calls after it.
    for (const std::function<void()>& call : std::vector<std::function<void()>>{
             [&] { (void)Session().OutlookConnect(); },
             [&] { Session().GetStores(); },
             [&] { Session().GetFolders(); },
             [&] { Session().GetItemCount("Aufgaben"); },
             [&] { Session().ReadFolder("Aufgaben", list, progress_); },
             [&] { Session().OutlookDisconnect(); },
         }) {
      errors.push_back(ErrorOf(call));
    }
    EXPECT_TRUE(list.empty());
  });
  // join comes before any check, since errors and list are written only on the other thread.
  other.join();
  ASSERT_EQ(errors.size(), 6u);
  for (const std::string& error : errors) {
    EXPECT_EQ(error,
              "EForeignThread: The Outlook session was used from another thread than the one "
              "that made it; Outlook's objects may only be used on the thread that made them.");
  }
  // progress_ saw no events, so ReadFolder was refused before it reported anything, and the
  // session still answers on this thread.
  EXPECT_TRUE(progress_.events.empty());
  EXPECT_EQ(GetItemCount("Aufgaben"), 1);
}

// Two sessions side by side, each over its own mailbox: what one connects, selects and reads
// is its own, also after the other is ended.
TEST_F(SessionTest, SessionsOverTwoMailboxesAreIndependent) {
  // first holds one store at version 11 whose Aufgaben has one task, "Eins"; second holds the two
  // stores of TwoStores at version 16.
  OutlookSession first(OutlookSource::ForFile(WriteMailbox(
      OneStoreMailbox({Folder("Aufgaben", 3, json::array({Task({{"Subject", "Eins"}})}))}, "11.0"),
      "first.json")));
  OutlookSession second(OutlookSource::ForFile(WriteMailbox(TwoStores("16.0"), "second.json")));
  ASSERT_TRUE(first.OutlookConnect());
  ASSERT_TRUE(second.OutlookConnect());
  EXPECT_EQ(first.MajorVersion(), 11);
  EXPECT_EQ(second.MajorVersion(), 16);
  EXPECT_EQ(second.GetStores(), (TStoreArray{"ID-A", "ID-B"}));
  first.SelectStore(first.GetStores().at(0));
  // Selecting a store in first leaves second with no selection of its own.
  EXPECT_TRUE(second.SelectedStoreId().empty());
  EXPECT_THROW(second.GetFolders(), EOleException);  // no store of its own selected
  second.SelectStore("ID-B");
  EXPECT_EQ(first.GetFolders().at(0).Name, "Aufgaben");
  EXPECT_EQ(second.GetFolders().at(0).Name, "Aufgaben");
  // Both have a folder "Aufgaben", but second's, in ID-B, has no items while first's has one: each
  // session counts from its own mailbox.
  EXPECT_EQ(second.GetItemCount("Aufgaben"), 0);

  // After second is ended, first still reads. Only the progress object passed to first's
  // ReadFolder records a step, and second now refuses calls.
  second.OutlookDisconnect();
  TItemList list;
  RecordingProgress progress;
  ASSERT_TRUE(first.ReadFolder("Aufgaben", list, progress));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(LabelOf(list[0]).rfind("Eins (", 0), 0u) << LabelOf(list[0]);
  EXPECT_EQ(progress.steps, 1);
  EXPECT_TRUE(progress_.events.empty()) << "the fixture's progress heard nothing";
  EXPECT_THROW(second.GetFolders(), EOleException);
}

// A path is a system folder when any one of its segments is exactly one of the named hidden
// folders or a braced GUID in full 8-4-4-4-12 form. A GUID at the top marks its subfolders too.
// Near misses are false: extra words after the name, a "(alt)" suffix, text in braces that is no
// GUID, a GUID one digit short, and the empty path.
TEST(SourceChoiceTest, OutlooksOwnHiddenFoldersAreToldFromThePersons) {
  const struct {
    const char* path;
    bool system;
  } cases[] = {
      {"Kontakte", false},
      {"Kontakte/PersonMetadata", true},
      {"Kontakte/Recipient Cache", true},
      {"Kontakte/Organizational Contacts", true},
      {"Kontakte/GAL Contacts", true},
      {"Kontakte/{06967759-274D-40B2-A3EB-D7F9E73727D7}", true},
      {"{A9E2BC46-B3A0-4243-B315-60D991004455}/Unter", true},
      {"Kontakte/{kein GUID}", false},
      {"Kontakte/{06967759-274D-40B2-A3EB-D7F9E73727D}", false},  // one digit short
      {"Kontakte/PersonMetadata Archiv", false},
      {"Recipient Cache (alt)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsOutlookSystemFolder(c.path), c.system) << c.path;
  }
}

// The one choice of every front end: the file given, else the demo mailbox when asked for, else
// Outlook itself on Windows, else none. A data file's password is the one given, else the front
// end's own way of asking.
TEST(SourceChoiceTest, FileElseDemoWhenAskedElseOutlook) {
  struct Case {
    std::optional<std::string> mailbox;
    bool demo;
    std::optional<OutlookSource::Kind> kind;  // nullopt: no source
    const char* pathEnd;
  };
#ifdef _WIN32
  // With neither a file nor the demo, Windows falls back to Outlook itself; elsewhere there is no
  // source.
  const std::optional<OutlookSource::Kind> neither = OutlookSource::Kind::Outlook;
#else
  const std::optional<OutlookSource::Kind> neither;
#endif
  // A given file wins over the demo flag; the demo alone gives a mailbox file whose path ends in
  // demo/mailbox.json.
  const Case cases[] = {
      {"/nowhere/mailbox.json", false, OutlookSource::Kind::MailboxFile, "/nowhere/mailbox.json"},
      {"/nowhere/mailbox.json", true, OutlookSource::Kind::MailboxFile, "/nowhere/mailbox.json"},
      {std::nullopt, true, OutlookSource::Kind::MailboxFile, "demo/mailbox.json"},
      {std::nullopt, false, neither, ""},
  };
  for (const Case& c : cases) {
    OutlookChoice choice;
    choice.mailbox = c.mailbox;
    choice.demo = c.demo;
    const std::optional<OutlookSource> source = ChooseOutlookSource(choice);
    SCOPED_TRACE(c.mailbox.value_or("(none)") + (c.demo ? " --demo" : ""));
    ASSERT_EQ(source.has_value(), c.kind.has_value());
    if (source) {
      EXPECT_EQ(source->kind, *c.kind);
      // Only the end of the path is checked, so the demo case passes whatever directory comes
      // before demo/mailbox.json.
      EXPECT_TRUE(source->path.ends_with(c.pathEnd)) << source->path;
    }
  }

  OutlookChoice choice;
  choice.demo = true;
#ifndef _WIN32
  // The demo mailbox that ships with the program is one the stand-in can serve.
  OutlookSession session(*ChooseOutlookSource(choice));
  // Off Windows, the demo mailbox chosen here must connect.
  EXPECT_TRUE(session.OutlookConnect());
#endif
  // Without askPassword or pstPassword, the source's password function is empty.
  EXPECT_FALSE(ChooseOutlookSource(choice)->password) << "a window asks for the password itself";
  choice.askPassword = [](const std::string&) { return std::optional<std::string>("gefragt"); };
  // askPassword answers when it is the only way given.
  EXPECT_EQ(ChooseOutlookSource(choice)->password("archiv.pst"), "gefragt");
  choice.pstPassword = "geheim";
  // pstPassword, once set, wins over askPassword.
  EXPECT_EQ(ChooseOutlookSource(choice)->password("archiv.pst"), "geheim");
}

}  // namespace
}  // namespace ravlen::test
