// Saving contacts with pictures, events with changed occurrences and tasks; what is refused.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/tools/zelmo-standin/support/in_process_standin.h"
#include "tests/tools/zelmo-standin/support/standin_client.h"
#include "tools/zelmo-standin/records.h"
#include "tools/zelmo-standin/secrets.h"

namespace standin_test {
namespace {

class StandinSaves : public testing::Test {
 protected:
  // gtest runs this once before constructing the first fixture. That order matters because client_
  // reads server_->port() when each fixture is built.
  static void SetUpTestSuite() {
    server_ = new InProcessStandin({"--user", "demo:demo:Demo Benutzer", "--user", "bob:pw"});
  }
  // Nulling the pointer keeps a later fixture from using the deleted server.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // ASSERT here ends the test before its body runs when the login fails.
  void SetUp() override { ASSERT_TRUE(client_.Login()); }

  // A container of its own per test, so duplicates of one test never meet another's.
  std::string NewContainer(const std::string& application) {
    // The container is named after the running test, which is how
    // ContactIsStoredAsReceivedAndAnsweredWithItsId can expect that name in the stored line.
    return client_.Result(
        "Zelmobase_Container.addContainer",
        Params({{"application", application},
                {"name", testing::UnitTest::GetInstance()->current_test_info()->name()},
                {"containerType", "personal"}}))["id"];
  }

  // "\\n" is a backslash followed by n, two characters, not a newline. The store is expected to
  // keep it exactly as received.
  static Json Contact(const std::string& container, const std::string& given,
                      const std::string& family, const std::string& org) {
    Json record = Json::object();
    record["container_id"] = {{"id", container}};
    record["created_by"] = "a1";
    record["n_family"] = family;
    record["n_given"] = given;
    record["org_name"] = org;
    record["bday"] = "";
    record["note"] = "\\n";
    return record;
  }

  // A recurring event gets a weekly rule without until and an exdate array. A single event gets
  // the three rule members as empty strings, the shape the import sends for one-off events.
  static Json Event(const std::string& container, bool recurring) {
    Json record = Json::parse(
        R"({"summary":"Team","dtstart":"2013-04-01 10:00:00","dtend":"2013-04-01 11:00:00",)"
        R"("is_all_day_event":false,"class":"PUBLIC","transp":"OPAQUE","location":"",)"
        R"("description":"","priority":"1","status_id":""})");
    record["container_id"] = {{"id", container}};
    if (recurring) {
      record["rrule"] = {{"freq", "WEEKLY"}, {"interval", "1"}, {"byday", "WE,MO"}};
      record["exdate"] = Json::array({"2013-04-15 10:00:00"});
    } else {
      record["exdate"] = "";
      record["rrule"] = "";
      record["rrule_until"] = "";
    }
    record["alarms"] = Json::array({Json{{"minutes_before", "15"}}});
    return record;
  }

  // This builds an occurrence of the series named by uid, moved one hour later. Its recurid is uid
  // + "-" + date-time, so an empty uid yields a recurid that starts with the hyphen.
  static Json Occurrence(const std::string& container, const std::string& uid) {
    Json record = Event(container, false);
    record["dtstart"] = "2013-04-15 11:00:00";
    record["dtend"] = "2013-04-15 12:00:00";
    record["recurid"] = uid + "-2013-04-15 11:00:00";
    record["uid"] = uid;
    return record;
  }

  // This scans every stored line and returns a null Json when no line carries the id.
  static Json RecordOf(const std::string& id) {
    for (const Json& line : server_->DumpRecords()) {
      if (line["id"] == id) {
        return line;
      }
    }
    return Json();
  }

  static InProcessStandin* server_;
  StandinClient client_{server_->port()};
};
InProcessStandin* StandinSaves::server_ = nullptr;

// The answer must be the record exactly as sent plus its new id. The stored line must be the
// record without that id, under the test's container and the demo account.
TEST_F(StandinSaves, ContactIsStoredAsReceivedAndAnsweredWithItsId) {
  const std::string container = NewContainer("Addressbook");
  Json record = Contact(container, "Erika", "Muster", "Beispiel GmbH");
  // Escaped quotes and non-ASCII letters check that the note comes back unchanged.
  record["note"] = "Kundin\\n\\nSpouse: Max \"Mäxchen\"";
  const Json saved = client_.Result("Addressbook.saveContact",
                                    Params({{"recordData", record}, {"duplicateCheck", true}}));
  ASSERT_TRUE(saved["id"].is_string());
  Json expected = record;
  expected["id"] = saved["id"];
  EXPECT_EQ(saved, expected);

  const Json line = RecordOf(saved["id"]);
  EXPECT_EQ(line["record"], record);  // every member, in the order received
  EXPECT_EQ(line["record"].dump(), record.dump());
  EXPECT_EQ(line["container"], "ContactIsStoredAsReceivedAndAnsweredWithItsId");
  EXPECT_EQ(line["account"], "demo");
  // A contact without jpegphoto must produce no picture entry in the stored line.
  EXPECT_FALSE(line.contains("picture"));
}

TEST_F(StandinSaves, DuplicateCheckRefusesTheSameNamesInTheSameContainer) {
  const std::string container = NewContainer("Addressbook");
  const std::string other = NewContainer("Addressbook");
  // The lambda uses Call rather than Result, so refusals come back as whole answers that can be
  // inspected.
  auto save = [&](const Json& record, bool check) {
    return client_.Call("Addressbook.saveContact",
                        Params({{"recordData", record}, {"duplicateCheck", check}}));
  };
  ASSERT_TRUE(
      save(Contact(container, "Erika", "Muster", "Beispiel GmbH"), true).contains("result"));

  // Same names, same container, check on: this one must be refused.
  const Json duplicate = save(Contact(container, "Erika", "Muster", "Beispiel GmbH"), true);
  EXPECT_EQ(duplicate["error"]["code"], 629);
  const std::string message = duplicate["error"]["message"];
  // The display name appears between &quot; entities, and the check below requires that no raw
  // double quote is left anywhere in the message.
  EXPECT_NE(message.find("&quot;Erika Muster&quot;"), std::string::npos) << message;
  EXPECT_EQ(message.find('"'), std::string::npos) << message;

  struct Case {
    const char* what;
    Json record;
    bool check;
  };
  // Each case differs from the stored contact in one respect and must still be stored. "names
  // shifted" holds the same words in other name fields, and the key keeps them apart.
  const Case stored[] = {
      {"check switched off", Contact(container, "Erika", "Muster", "Beispiel GmbH"), false},
      {"other company", Contact(container, "Erika", "Muster", "Anders AG"), true},
      {"other first name", Contact(container, "Erik", "Muster", "Beispiel GmbH"), true},
      {"other container", Contact(other, "Erika", "Muster", "Beispiel GmbH"), true},
      {"names shifted", Contact(container, "Erika Muster", "", "Beispiel GmbH"), true},
  };
  for (const Case& c : stored) {
    EXPECT_TRUE(save(c.record, c.check).contains("result")) << c.what;
  }
  // Comparing gives a bool, which adds 1 for each line in this container. The first save plus the
  // four cases aimed here make 5, while the "other container" case counts elsewhere.
  int inContainer = 0;
  for (const Json& line : server_->DumpRecords("Addressbook")) {
    inContainer += line["record"]["container_id"]["id"] == container;
  }
  EXPECT_EQ(inContainer, 5);  // the refused duplicate was not stored
}

// With both names empty, the duplicate message falls back to the company text.
TEST_F(StandinSaves, DuplicateMessageNamesACompanyContactByItsCompany) {
  const std::string container = NewContainer("Addressbook");
  const Json record = Contact(container, "", "", "[ImportNoName]");
  client_.Result("Addressbook.saveContact",
                 Params({{"recordData", record}, {"duplicateCheck", true}}));
  const Json duplicate = client_.Call("Addressbook.saveContact",
                                      Params({{"recordData", record}, {"duplicateCheck", true}}));
  EXPECT_NE(duplicate["error"]["message"].get<std::string>().find("&quot;[ImportNoName]&quot;"),
            std::string::npos)
      << duplicate;
}

// This builds a picture address in the form TempFileIdOf reads, with the id inserted as given, so
// an empty or placeholder id still yields a well-formed address.
std::string PictureAddress(const std::string& id) {
  return "index.php?method=Zelmobase.getImage&application=Zelmobase&location=tempFile&id=" + id +
         "&width=90&height=120&ratiomode=0&mtime=1364644800";
}

// The stored line records the uploaded file's size and SHA-256 hex, while the record keeps the
// address text unchanged.
TEST_F(StandinSaves, PictureOfAContactIsTheUploadedFile) {
  const std::string container = NewContainer("Addressbook");
  std::string bytes = "\xff\xd8\xff\xe0";
  // The std::string constructor with an explicit length keeps the embedded NUL, which a plain
  // literal would end at. The total is 4 + 6 + 5000 = 5010 bytes.
  bytes += std::string("JFIF\0\x01", 6) + std::string(5000, '\x7f');
  const Json upload = client_.Upload(bytes, "Ravlen00000000ABCDEF.jpg");
  ASSERT_EQ(upload["status"], "success") << upload;
  const std::string id = upload["tempFile"]["id"];

  Json record = Contact(container, "Max", "Bild", "");
  record["jpegphoto"] = PictureAddress(id);
  const Json saved = client_.Result("Addressbook.saveContact",
                                    Params({{"recordData", record}, {"duplicateCheck", true}}));
  const Json line = RecordOf(saved["id"]);
  EXPECT_EQ(line["picture"]["size"], bytes.size());
  EXPECT_EQ(line["picture"]["sha256"], zelmo_standin::Sha256Hex(bytes));
  EXPECT_EQ(line["record"]["jpegphoto"], PictureAddress(id));

  // An empty address means no picture.
  record["jpegphoto"] = "";
  // The given name changes so that the duplicate check, which is on, does not refuse this second
  // "Bild" contact.
  record["n_given"] = "Ohne";
  const Json plain = client_.Result("Addressbook.saveContact",
                                    Params({{"recordData", record}, {"duplicateCheck", true}}));
  EXPECT_FALSE(RecordOf(plain["id"]).contains("picture"));
}

// The addresses cover an id never uploaded, a placeholder that was never filled in, an empty id,
// another account's upload, and an address with no id parameter. Each must return an error
// message, and the record count must not move.
TEST_F(StandinSaves, PictureThatNamesNoUploadOfThisAccountIsRefused) {
  const std::string container = NewContainer("Addressbook");
  StandinClient bob(server_->port());
  ASSERT_TRUE(bob.Login("bob", "pw"));
  const Json bobsUpload = bob.Upload("bob's picture");
  ASSERT_EQ(bobsUpload["status"], "success");

  const std::string addresses[] = {
      PictureAddress("0123456789abcdef"),
      PictureAddress("%%ZELMO20_PID%%"),  // the placeholder was never filled in
      PictureAddress(""),
      PictureAddress(bobsUpload["tempFile"]["id"]),
      "http://example.invalid/photo.jpg",
  };
  // This snapshot makes the count check independent of what earlier tests stored on the shared
  // server.
  const auto before = server_->DumpRecords().size();
  for (const std::string& address : addresses) {
    Json record = Contact(container, "Max", "Bild", "");
    record["jpegphoto"] = address;
    const Json answer = client_.Call("Addressbook.saveContact",
                                     Params({{"recordData", record}, {"duplicateCheck", false}}));
    EXPECT_TRUE(answer["error"]["message"].is_string()) << address;
  }
  EXPECT_EQ(server_->DumpRecords().size(), before);
}

// The upload answer is expected to carry an id of at least 16 lowercase hex characters, the sent
// name, type image/jpeg, a size of 5 bytes, and a time in date-time form on the local clock.
TEST_F(StandinSaves, UploadAnswersIdNameSizeAndLocalTime) {
  const std::time_t now = std::time(nullptr);
  const Json upload = client_.Upload("12345", "C_Temp_pic1.jpg");
  ASSERT_EQ(upload["status"], "success") << upload;
  const Json& file = upload["tempFile"];
  const std::string id = file["id"];
  EXPECT_GE(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(file["name"], "C_Temp_pic1.jpg");
  EXPECT_EQ(file["type"], "image/jpeg");
  EXPECT_EQ(file["size"], 5);
  const std::string time = file["time"];
  ASSERT_TRUE(zelmo_standin::IsDateTimeText(time)) << time;
  std::tm local{};
  localtime_r(&now, &local);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  std::tm later{};
  // Accepting the local date 120 seconds later as well keeps the check passing when midnight falls
  // between taking now and the server stamping the file.
  const std::time_t then = now + 120;
  localtime_r(&then, &later);
  char tomorrowMaybe[16];
  std::strftime(tomorrowMaybe, sizeof tomorrowMaybe, "%Y-%m-%d", &later);
  EXPECT_TRUE(time.starts_with(today) || time.starts_with(tomorrowMaybe)) << time;

  // Two uploads are two files.
  EXPECT_NE(client_.Upload("12345")["tempFile"]["id"], id);
}

// An empty file gets a status other than success. A client that never logged in gets an error and
// no status at all.
TEST_F(StandinSaves, UploadRefusesEmptyFilesAndStrangers) {
  const Json empty = client_.Upload("");
  EXPECT_TRUE(empty.contains("status")) << empty;
  EXPECT_NE(empty["status"], "success");

  StandinClient stranger(server_->port());
  const Json refused = stranger.Upload("bytes");
  EXPECT_EQ(refused["error"]["message"], "Not Authorised");
  EXPECT_FALSE(refused.contains("status"));

  // The upload needs the cookie, not the key: a session without the key header still uploads.
  StandinClient cookieOnly(server_->port());
  // Copying only the cookie gives a second client the session without its key, and its upload must
  // still succeed.
  cookieOnly.cookie = client_.cookie;
  EXPECT_EQ(cookieOnly.Upload("bytes")["status"], "success");
}

// Saving a series answers with an id, a uid and the rule as sent. Changed occurrences then name
// the series through that uid.
TEST_F(StandinSaves, EventGetsIdAndUidAndItsChangedOccurrencesAreLinked) {
  const std::string container = NewContainer("Calendar");
  const Json series = client_.Result(
      "Calendar.saveEvent",
      Params({{"recordData", Event(container, true)}, {"checkBusyConflicts", false}}));
  const std::string uid = series["uid"];
  ASSERT_FALSE(uid.empty());
  ASSERT_TRUE(series["id"].is_string());
  EXPECT_EQ(series["rrule"]["byday"], "WE,MO");

  // Both flags false ask for the occurrence to be changed, not deleted. The stored line echoes
  // deleteInstance back.
  auto except = [&](const Json& record) {
    return client_.Call("Calendar.createRecurException", Params({{"recordData", record},
                                                                 {"deleteInstance", false},
                                                                 {"deleteAllFollowing", false},
                                                                 {"checkBusyConflicts", false}}));
  };
  const Json first = except(Occurrence(container, uid));
  ASSERT_TRUE(first.contains("result")) << first;
  EXPECT_NE(first["result"]["id"], series["id"]);
  // It keeps the uid of its series, so the next occurrence can name the series by it.
  EXPECT_EQ(first["result"]["uid"], uid);
  // Taking the uid from the first exception's answer checks that it can stand for the series too.
  // A new recurid names another occurrence.
  Json second = Occurrence(container, first["result"]["uid"]);
  second["recurid"] = uid + "-2013-04-22 10:00:00";
  const Json secondAnswer = except(second);
  ASSERT_TRUE(secondAnswer.contains("result")) << secondAnswer;

  // Each exception's stored line links back to the series uid, and the series line itself carries
  // no series_uid.
  for (const Json& answer : {first, secondAnswer}) {
    const Json line = RecordOf(answer["result"]["id"]);
    EXPECT_EQ(line["series_uid"], uid);
    EXPECT_EQ(line["deleteInstance"], false);
  }
  EXPECT_FALSE(RecordOf(series["id"]).contains("series_uid"));
}

// The refused uids are unknown, empty, and belonging to a stored event without a rule. None of
// them may create a record.
TEST_F(StandinSaves, ChangedOccurrenceNeedsAStoredSeries) {
  const std::string container = NewContainer("Calendar");
  const Json single = client_.Result(
      "Calendar.saveEvent",
      Params({{"recordData", Event(container, false)}, {"checkBusyConflicts", false}}));
  const std::string uids[] = {"no-such-uid", "", single["uid"]};
  const auto before = server_->DumpRecords().size();
  for (const std::string& uid : uids) {
    const Json answer = client_.Call("Calendar.createRecurException",
                                     Params({{"recordData", Occurrence(container, uid)},
                                             {"deleteInstance", false},
                                             {"deleteAllFollowing", false},
                                             {"checkBusyConflicts", false}}));
    EXPECT_TRUE(answer["error"]["message"].is_string()) << uid << ": " << answer;
  }
  EXPECT_EQ(server_->DumpRecords().size(), before);
}

// The comparison by dump checks that due stays null and that status_id stays a number.
TEST_F(StandinSaves, TaskIsStoredAsReceived) {
  const std::string container = NewContainer("Tasks");
  Json record = Json::parse(
      R"({"organizer":"a1","summary":"Report","due":null,"class":"PUBLIC","description":"",)"
      R"("percent":"25","priority":"2","status_id":6})");
  record["container_id"] = {{"id", container}};
  const Json saved = client_.Result("Tasks.saveTask", Params({{"recordData", record}}));
  EXPECT_TRUE(saved["id"].is_string());
  EXPECT_EQ(RecordOf(saved["id"])["record"].dump(), record.dump());
}

// Each case must return an error message and no result, and the record count must stay where it
// was.
TEST_F(StandinSaves, RecordsForContainersTheyCannotFillAreRefused) {
  StandinClient& c = client_;
  // Finds a shared container that the account does not own, matching the deleted state and
  // addGrant asked for. It returns an empty id when none matches.
  auto shared = [&](const std::string& application, bool deleted, bool add) {
    for (const Json& x :
         c.Result("Zelmobase_Container.getContainer", Params({{"application", application},
                                                              {"containerType", "shared"},
                                                              {"owner", "false"}}))) {
      // Comparing is_deleted with 0 turns the stored flag into a truth value before matching it
      // against deleted.
      if ((x["is_deleted"] != 0) == deleted && x["account_grants"]["addGrant"] == add) {
        return x["id"].get<std::string>();
      }
    }
    return std::string();
  };
  // A writable calendar serves as a target of the wrong application for contacts and tasks.
  const std::string calendar = c.WritableContainer("Calendar");
  struct Case {
    const char* what;
    std::string method;
    Json params;
  };
  const Case cases[] = {
      {"read-only address book", "Addressbook.saveContact",
       Params({{"recordData", Contact(shared("Addressbook", false, false), "A", "B", "")},
               {"duplicateCheck", false}})},
      {"deleted address book", "Addressbook.saveContact",
       Params({{"recordData", Contact(shared("Addressbook", true, true), "A", "B", "")},
               {"duplicateCheck", false}})},
      {"unknown container", "Addressbook.saveContact",
       Params({{"recordData", Contact("nope", "A", "B", "")}, {"duplicateCheck", false}})},
      {"contact into a calendar", "Addressbook.saveContact",
       Params({{"recordData", Contact(calendar, "A", "B", "")}, {"duplicateCheck", false}})},
      {"event into read-only calendar", "Calendar.saveEvent",
       Params({{"recordData", Event(shared("Calendar", false, false), false)},
               {"checkBusyConflicts", false}})},
      {"task into a calendar", "Tasks.saveTask",
       Params({{"recordData", Json{{"container_id", {{"id", calendar}}}, {"summary", "x"}}}})},
      {"record as text", "Tasks.saveTask", Params({{"recordData", "{\"summary\":\"x\"}"}})},
      {"record as array", "Calendar.saveEvent",
       Params({{"recordData", Json::array()}, {"checkBusyConflicts", false}})},
      {"record missing", "Tasks.saveTask", Json::object()},
      {"duplicateCheck missing", "Addressbook.saveContact",
       Params({{"recordData", Contact(c.WritableContainer("Addressbook"), "A", "B", "")}})},
      {"duplicateCheck as text", "Addressbook.saveContact",
       Params({{"recordData", Contact(c.WritableContainer("Addressbook"), "A", "B", "")},
               {"duplicateCheck", "true"}})},
      {"malformed event", "Calendar.saveEvent",
       Params({{"recordData",
                [&] {
                  // Hour 25 makes dtend fail the date-time format while every other member stays
                  // valid.
                  Json e = Event(calendar, false);
                  e["dtend"] = "2013-04-01 25:00:00";
                  return e;
                }()},
               {"checkBusyConflicts", false}})},
  };
  const auto before = server_->DumpRecords().size();
  for (const Case& x : cases) {
    const Json answer = c.Call(x.method, x.params);
    EXPECT_TRUE(answer["error"]["message"].is_string()) << x.what << ": " << answer;
    EXPECT_FALSE(answer.contains("result")) << x.what;
  }
  EXPECT_EQ(server_->DumpRecords().size(), before);
}

// A trailing comma makes the body invalid JSON. The answer must carry -32700, the JSON-RPC parse
// error code, and a message that says in which column parsing stopped.
TEST_F(StandinSaves, RecordThatIsNotJsonIsRefusedWithWhereItBroke) {
  // What a converter with a stray comma would send.
  const HttpAnswer answer = client_.Post(
      "/index.php",
      R"({"jsonrpc":"2.0","method":"Tasks.saveTask","params":{"recordData":{"container_id":{"id":"c"},"summary":"x",}},"id":999})");
  const Json parsed = Json::parse(answer.body);
  EXPECT_EQ(parsed["error"]["code"], -32700);
  EXPECT_NE(parsed["error"]["message"].get<std::string>().find("column"), std::string::npos)
      << parsed;
}

}  // namespace
}  // namespace standin_test
