// The folder panel's lists from the server's container answer.
#include <gtest/gtest.h>

#include "core/container_list.h"
#include "tests/core/scripted_server.h"

namespace ravlen {
namespace {

std::string Element(const std::string& id, const std::string& name, const std::string& deleted,
                    const std::string& addGrant = "true") {
  return R"({"id":)" + id + R"(,"name":)" + name + R"(,"is_deleted":)" + deleted +
         R"(,"account_grants":{"addGrant":)" + addGrant + "}}";
}

TEST(BuildContainerList, ListsInOrderWithRightsAndDecodedNames) {
  const std::string answer = "[" + Element(R"("c1")", R"("Kontakte")", "0") + "," +
                             Element("42", R"("Gem\u00fcse \"Bio\"")", "\"0\"", "false") + "]";
  ContainerList list{{"old", ContainerRights::Add, "Alt"}};
  EXPECT_EQ(BuildContainerList(answer, list, false), "Kontakte\nGemüse \"Bio\"\n");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].id, "c1");
  EXPECT_EQ(list[1].rights, ContainerRights::Add);
  EXPECT_EQ(list[2].id, "42");
  EXPECT_EQ(list[2].rights, ContainerRights::None);
  EXPECT_EQ(list[2].name, "Gemüse \"Bio\"");
}

// "is_deleted" as a number, a numeric text or a truth value: not 0 is deleted.
TEST(BuildContainerList, DeletedOnesOnlyOnRequest) {
  for (const char* deleted : {"1", "\"1\"", "true", "-3", "\"12\""}) {
    for (const char* kept : {"0", "\"0\"", "false"}) {
      const std::string answer = "[" + Element(R"("d")", R"("Weg")", deleted) + "," +
                                 Element(R"("k")", R"("Da")", kept) + "]";
      ContainerList hidden, shown;
      EXPECT_EQ(BuildContainerList(answer, hidden, false), "Da\n") << deleted << " " << kept;
      ASSERT_EQ(hidden.size(), 1u);
      EXPECT_EQ(hidden[0].id, "k");
      EXPECT_EQ(BuildContainerList(answer, shown, true), "Weg\nDa\n") << deleted << " " << kept;
    }
  }
}

TEST(BuildContainerList, EmptyArrayGivesNothing) {
  ContainerList list;
  EXPECT_EQ(BuildContainerList("[]", list, true), "");
  EXPECT_TRUE(list.empty());
}

// Line i of the list box must stay the pair i, or the import goes to another folder.
TEST(BuildContainerList, LineBreaksInANameStayOnItsLine) {
  ContainerList list;
  const std::string answer = "[" + Element(R"("a")", R"("Zwei\nZeilen\r")", "0") + "," +
                             Element(R"("b")", R"("B")", "0") + "]";
  EXPECT_EQ(BuildContainerList(answer, list, false), "Zwei Zeilen \nB\n");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].id, "b");
}

TEST(BuildContainerList, AnswersThatCannotBeListedAreRefusedWithAReason) {
  const std::string good = Element(R"("g")", R"("Gut")", "0");
  struct Case {
    std::string answer, says;
  };
  const std::vector<Case> cases = {
      {"", "no folder list"},
      {"{\"id\":1}", "no JSON array"},
      {"[1,2", "no JSON array"},
      {"[" + good + ",\"x\"]", "element 1 is no object"},
      {R"([{"name":"n","is_deleted":0,"account_grants":{"addGrant":true}}])", "has no \"id\""},
      {R"([{"id":"i","is_deleted":0,"account_grants":{"addGrant":true}}])", "has no \"name\""},
      {R"([{"id":"i","name":"n","account_grants":{"addGrant":true}}])", "has no \"is_deleted\""},
      {R"([{"id":"i","name":"n","is_deleted":0}])", "has no \"account_grants\""},
      {R"([{"id":"i","name":"n","is_deleted":0,"account_grants":{}}])", "has no \"addGrant\""},
      {"[" + Element("null", R"("n")", "0") + "]", "\"id\" that is no text"},
      {"[" + Element(R"("i")", "7", "0") + "]", "\"name\" that is no text"},
      {"[" + Element(R"("i")", R"("n")", "\"ja\"") + "]", "\"is_deleted\" that is no integer"},
      {"[" + Element(R"("i")", R"("n")", "0.5") + "]", "\"is_deleted\" that is no integer"},
      {"[" + Element(R"("i")", R"("n")", "0", "1") + "]", "\"addGrant\" that is no truth value"},
  };
  for (const auto& c : cases) {
    ContainerList list{{"kept", ContainerRights::None, "Kept"}};
    try {
      BuildContainerList(c.answer, list, true);
      ADD_FAILURE() << "accepted: " << c.answer;
    } catch (const EContainerListError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(e.ClassName(), "EContainerListError");
    }
    // Nothing of a refused answer is kept, not even the elements before the bad one.
    ASSERT_EQ(list.size(), 1u) << c.answer;
    EXPECT_EQ(list[0].id, "kept");
  }
}

// A query that fails names the folders and the server's reason, with the kind of the failure
// (the window used to show only that no list came).
TEST(ListContainers, AFailedQuerySaysWhy) {
  test::ScriptedServer server;
  server.Script(
      zelmo_method::kGetContainer,
      {test::ScriptedServer::Failure(ErrorKind::NoAnswer, "ERROR: The server responded nothing!")});
  try {
    ListContainers(server, DataKind::Tasks, ContainerType::Shared, false);
    ADD_FAILURE() << "no error";
  } catch (const EContainerListError& e) {
    EXPECT_EQ(e.Message(),
              "cannot list the shared Tasks folders: ERROR: The server responded nothing!");
    EXPECT_EQ(e.Kind(), ErrorKind::NoAnswer);
  }
  EXPECT_EQ(server.calls,
            std::vector<std::string>{"Zelmobase_Container.getContainer|Tasks|shared|false"});

  server.Script(zelmo_method::kGetContainer, {test::ScriptedServer::Result("{}")});
  try {
    ListContainers(server, DataKind::Tasks, ContainerType::Personal, false);
    ADD_FAILURE() << "no error";
  } catch (const EContainerListError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Data);
    EXPECT_EQ(ErrorText(e), "EContainerListError: The server's folder list is no JSON array: {}");
  }
  EXPECT_EQ(server.calls.back(), "Zelmobase_Container.getContainer|Tasks|personal|7");
}

}  // namespace
}  // namespace ravlen
