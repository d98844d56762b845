// Resolving and checking the import target, for the command line and the window alike.
#include <gtest/gtest.h>

#include "core/import_target.h"
#include "tests/core/scripted_server.h"

namespace ravlen {
namespace {

using test::ScriptedServer;

// Builds one folder as the JSON text the container query returns: id, name, is_deleted as 1 or 0,
// and addGrant under account_grants. Id and name are pasted in unescaped, so they must not hold
// quotes or backslashes.
std::string Folder(const std::string& id, const std::string& name, bool deleted, bool add) {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","is_deleted":)" + (deleted ? "1" : "0") +
         R"(,"account_grants":{"addGrant":)" + (add ? "true" : "false") + "}}";
}

// Two folders are named "Alt": folder 1 is deleted, folder 3 is live and takes records. "Lesen" is
// live but has no add right. A lookup of "Alt" that gives "3" therefore shows that deleted folders
// are skipped and the first remaining match wins.
const std::string kFolders =
    "[" + Folder("1", "Alt", true, true) + "," + Folder("2", "Lesen", false, false) + "," +
    Folder("3", "Alt", false, true) + "," + Folder("4", "Projekte", false, true) + "]";

TEST(ResolveTarget, TheFirstFolderOfThatNameThatIsNotDeletedAndTakesRecords) {
  struct Case {
    std::string name;
    std::string idOrMessage;
  };
  // Each case expects either an id or the exact message. The lists inside the messages follow
  // kFolders' order and leave out the deleted folder 1, and the writable list also leaves out
  // "Lesen".
  const std::vector<Case> cases = {
      {"Alt", "3"},
      {"Projekte", "4"},
      {"Lesen",
       R"(the personal Tasks folder "Lesen" does not let you add records (these do: "Alt", "Projekte"))"},
      {"Fehlt",
       R"(there is no personal Tasks folder named "Fehlt" (there are: "Lesen", "Alt", "Projekte"))"},
  };
  for (const auto& c : cases) {
    ScriptedServer server;
    server.Script(zelmo_method::kGetContainer, {ScriptedServer::Result(kFolders)});
    // ResolveTarget either returns the id or throws ETargetError. The same expected string is
    // checked on whichever path the call takes.
    try {
      EXPECT_EQ(ResolveTarget(server, DataKind::Tasks, ContainerType::Personal, c.name),
                c.idOrMessage);
    } catch (const ETargetError& e) {
      EXPECT_EQ(e.Message(), c.idOrMessage);
      EXPECT_EQ(ErrorText(e), c.idOrMessage) << "the message says it all";
    }
  }
  // A server with nothing scripted gives the "(there are none)" wording. The inner catch checks
  // the text and then rethrows, so EXPECT_THROW still sees the throw.
  ScriptedServer empty;
  EXPECT_THROW(
      {
        try {
          ResolveTarget(empty, DataKind::Calendar, ContainerType::Shared, "X");
        } catch (const ETargetError& e) {
          EXPECT_EQ(e.Message(),
                    R"(there is no shared Calendar folder named "X" (there are none))");
          throw;
        }
      },
      ETargetError);
}

// A folder picked from the list (the window's lines, deleted ones shown) is checked the same way.
TEST(CheckTarget, DeletedFoldersAndFoldersWithoutTheAddRightAreRefused) {
  ContainerList containers;
  // Passing true keeps deleted folders, so the four lines match kFolders one to one: 0 is the
  // deleted "Alt", 1 is "Lesen" without the add right, and 2 is the live "Alt".
  BuildContainerList(kFolders, containers, true);
  ASSERT_EQ(containers.size(), 4u);
  EXPECT_THROW(CheckTarget(containers, 0, DataKind::Addressbook, ContainerType::Personal),
               ETargetError);
  EXPECT_THROW(CheckTarget(containers, 1, DataKind::Addressbook, ContainerType::Personal),
               ETargetError);
  EXPECT_NO_THROW(CheckTarget(containers, 2, DataKind::Addressbook, ContainerType::Personal));
  try {
    // The message takes its "personal" and "Addressbook" words from the arguments, not from the
    // folder data.
    CheckTarget(containers, 0, DataKind::Addressbook, ContainerType::Personal);
  } catch (const ETargetError& e) {
    EXPECT_EQ(e.Message(), R"(the personal Addressbook folder "Alt" is deleted)");
  }
}

}  // namespace
}  // namespace ravlen
