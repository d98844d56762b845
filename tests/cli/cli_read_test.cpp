// The read command, run through the real ravlen-cli over mailbox files written by the tests.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace ravlen::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

constexpr const char* kStore = "Persönliche Ordner";

// A few bytes that begin and end like a JPEG; the reader only copies them.
const std::string kPictureBytes = std::string("\xFF\xD8\xFF\xE0", 4) + "Bild" + "\xFF\xD9";
constexpr const char* kPictureBase64 = "/9j/4EJpbGT/2Q==";

class ReadTest : public CliTest {
 protected:
  // Writes the given mailbox to a file, then runs the read command on it with kStore and the given
  // folder, and returns the process's exit code, standard output and standard error.
  ProcessResult Read(const nlohmann::json& mailbox, const std::string& folder,
                     std::vector<std::string> extra = {}, ProcessOptions options = {}) {
    const auto path = WriteMailbox(mailbox);
    std::vector<std::string> args = {"--mailbox", path.string(), "read", "--store",
                                     kStore,      "--folder",    folder};
    // The extra arguments go after --folder, so they are options of the read command itself, as
    // --output is in the output file tests.
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, std::move(options));
  }
};

// Two contacts give three lines: the first contact has a picture, so its picture line comes first,
// then its record, then the second contact's record.
TEST_F(ReadTest, ContactsWithPictureEntryBeforeTheirRecord) {
  const auto mailbox = OneStoreMailbox({Folder(
      "Kontakte", 2,
      {
          NamedContact("Erika Muster",
                       {{"LastName", "Muster"},
                        {"FirstName", "Erika"},
                        {"CompanyName", "Beispiel GmbH"},
                        {"Body", "Kundin\r\nseit 2009"},
                        {"HasPicture", true},
                        {"EntryID", "00AB12"},
                        {"Attachments",
                         {{{"FileName", "Visitenkarte.txt"}, {"data", "eA=="}},
                          {{"FileName", "ContactPicture.jpg"}, {"data", kPictureBase64}}}}}),
          NamedContact("Jürgen \"Jupp\" Weiß", {{"Body", "C:\\Kunden\tWeiß"}}),
      })});
  const ProcessResult r = Read(mailbox, "Kontakte");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;

  // In a folder of the read's own inside the temporary folder.
  const std::string picturePath = ValueOf(lines[0]);
  EXPECT_EQ(lines[0], "Erika Muster (Bild)=" + picturePath);
  // Of the two attachments, the file named ContactPicture.jpg is the one written out, and it is
  // named after the EntryID: "00AB12" gives "Ravlen00AB12.jpg".
  EXPECT_EQ(std::filesystem::path(picturePath).filename(), "Ravlen00AB12.jpg");
  // Two steps up from the file reach tmp_, so the picture sits in a subfolder that lies directly
  // inside the temporary folder.
  EXPECT_EQ(std::filesystem::path(picturePath).parent_path().parent_path(), tmp_);
  EXPECT_EQ(ReadFile(picturePath), kPictureBytes) << "the read leaves its pictures in place";
  EXPECT_EQ(LabelOf(lines[1]), "Erika Muster");
  const auto erika = ParseRecord(lines[1]);
  EXPECT_EQ(erika["n_family"], "Muster");
  EXPECT_EQ(erika["org_name"], "Beispiel GmbH");
  // The CRLF in the Body becomes a plain LF, and one LF is added at the end: "Kundin\r\nseit 2009"
  // gives "Kundin\nseit 2009\n".
  EXPECT_EQ(erika["note"], "Kundin\nseit 2009\n");
  // The record does not hold the picture's data. It holds this placeholder, which is filled in
  // later.
  EXPECT_THAT(erika["jpegphoto"].get<std::string>(), HasSubstr("%%ZELMO20_PID%%"));

  EXPECT_EQ(LabelOf(lines[2]), "Jürgen \"Jupp\" Weiß");
  // The tab in the Body becomes four spaces. The backslash stays as it is, and a trailing LF is
  // added as in the first contact.
  EXPECT_EQ(ParseRecord(lines[2])["note"], "C:\\Kunden    Weiß\n");
  // No CR may be left anywhere on standard output, neither in the labels nor in the records.
  EXPECT_THAT(r.out, Not(HasSubstr("\r")));
}

// A distribution list and a mail among the contacts are left out with a plain note, not as
// failures: no record, no error, exit 0.
TEST_F(ReadTest, ItemsThatAreNoContactsAreLeftOutWithANote) {
  // The two items that are no contacts sit at positions 1 and 3. The notes name them by that
  // 1-based position, which counts the items that are left out too.
  const auto mailbox = OneStoreMailbox({Folder("Kontakte", 2,
                                               {
                                                   {{"Subject", "Team Vertrieb"}, {"Class", 69}},
                                                   NamedContact("Muster", {{"Class", 40}}),
                                                   {{"Subject", "Rundschreiben"}, {"Class", 43}},
                                                   NamedContact("Weiß"),
                                               })});
  const ProcessResult r = Read(mailbox, "Kontakte");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(LabelOf(lines[0]), "Muster");
  EXPECT_EQ(LabelOf(lines[1]), "Weiß");
  EXPECT_THAT(r.err, HasSubstr("Zeile 1: Verteilerliste, nicht importiert\n"));
  EXPECT_THAT(r.err, HasSubstr("Zeile 3: Kein Kontakt, nicht importiert\n"));
  // The notes must not use the failure wording, or a reader of standard error would take them for
  // failing items.
  EXPECT_THAT(r.err, Not(HasSubstr("Fehler")));
}

TEST_F(ReadTest, OutputFileHoldsExactlyWhatStandardOutputWouldShow) {
  const auto mailbox =
      OneStoreMailbox({Folder("Aufgaben", 3,
                              {NamedTask("Bericht = Entwurf", {{"Body", "Zeile 1\nZeile 2"}}),
                               NamedTask("Steuer", {{"Status", 1}, {"PercentComplete", 25}})})});
  // This first run writes to standard output and serves as the reference for the run with
  // --output.
  const ProcessResult toStdout = Read(mailbox, "Aufgaben");
  ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;

  const auto output = dir_ / "liste.txt";
  const ProcessResult toFile = Read(mailbox, "Aufgaben", {"--output", output.string()});
  ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
  // With --output nothing is printed, so the file is the only place the records go.
  EXPECT_THAT(toFile.out, IsEmpty());
  EXPECT_EQ(ReadFile(output), toStdout.out);

  const auto lines = Lines(toStdout.out);
  ASSERT_EQ(lines.size(), 2u);
  // Each line is label=record, so a "=" in a task's subject is replaced by a space in the label:
  // "Bericht = Entwurf" gives "Bericht   Entwurf". The record still holds the subject unchanged.
  EXPECT_THAT(lines[0],
              StartsWith("Bericht   Entwurf (04/02/26)=\"summary\":\"Bericht = Entwurf\""));
  EXPECT_EQ(ParseRecord(lines[0])["description"], "Zeile 1\nZeile 2");
  // Status 1 is turned into status_id 6.
  EXPECT_EQ(ParseRecord(lines[1])["status_id"], 6);
}

TEST_F(ReadTest, ChangedOccurrencesFollowTheirSeriesAndDeletedOnesOnlyInExdate) {
  // This series has two exceptions. The deleted one's AppointmentItem fails when it is read, so
  // the read must take only its OriginalDate. The changed one carries the same EntryID as its
  // series.
  const nlohmann::json pattern = {
      {"RecurrenceType", 1},
      {"NoEndDate", true},
      {"PatternEndDate", NoDate()},
      {"Interval", 1},
      {"DayOfMonth", 0},
      {"MonthOfYear", 0},
      {"DayOfWeekMask", 2 | 8},
      {"Instance", 0},
      {"Exceptions",
       {{{"OriginalDate", Date("2026-04-08 10:00:00")},
         {"Deleted", true},
         {"AppointmentItem", Failing("Das Vorkommen wurde gelöscht.")}},
        {{"OriginalDate", Date("2026-04-15 10:00:00")},
         {"Deleted", false},
         {"AppointmentItem", NamedAppointment("Team verschoben", "2026-04-15 11:00:00",
                                              "2026-04-15 12:00:00", {{"EntryID", "SERIES"}})}}}}};
  // Three appointments go in but only three lines come out: the series, its changed occurrence and
  // "Einzeln". "Abgesagt" yields nothing.
  const auto mailbox = OneStoreMailbox(
      {Folder("Kalender", 1,
              {NamedAppointment(
                   "Team", "2026-04-01 10:00:00", "2026-04-01 11:00:00",
                   {{"IsRecurring", true}, {"EntryID", "SERIES"}, {"RecurrencePattern", pattern}}),
               NamedAppointment("Abgesagt", "2026-04-02 10:00:00", "2026-04-02 11:00:00",
                                {{"MeetingStatus", 5}}),
               NamedAppointment("Einzeln", "2026-04-03 10:00:00", "2026-04-03 11:00:00")})});
  const ProcessResult r = Read(mailbox, "Kalender");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;

  EXPECT_EQ(LabelOf(lines[0]), "Team (04/01/26)");
  const auto series = ParseRecord(lines[0]);
  // Both original dates end up in exdate, the deleted one and the changed one, so the series
  // itself skips both days.
  EXPECT_EQ(series["exdate"], nlohmann::json({"2026-04-08 10:00:00", "2026-04-15 10:00:00"}));
  // The series record itself carries no uid placeholder. Only the changed occurrence after it gets
  // one.
  EXPECT_THAT(lines[0], Not(HasSubstr("%%ZELMO20_UID%%")));

  // The changed occurrence comes directly after its series, with its own subject and its new date.
  EXPECT_EQ(LabelOf(lines[1]), "Team verschoben (04/15/26)");
  const auto occurrence = ParseRecord(lines[1]);
  EXPECT_EQ(occurrence["uid"], "%%ZELMO20_UID%%");
  // recurid is the uid placeholder, a dash, and the occurrence's new start, 11:00, not its
  // original 10:00.
  EXPECT_EQ(occurrence["recurid"], "%%ZELMO20_UID%%-2026-04-15 11:00:00");

  // The meeting that the user cancelled adds nothing.
  EXPECT_EQ(LabelOf(lines[2]), "Einzeln (04/03/26)");
}

TEST_F(ReadTest, FailingItemIsReportedAndTheOthersAreStillRead) {
  // Each case is a folder of three items of which only the second fails, plus the text expected on
  // standard error.
  const struct {
    std::string name;
    nlohmann::json folder;
    // Expected on standard error right after a newline, so the failure message must start a line
    // of its own.
    std::string error;
  } cases[] = {
      {"contact with a refused property",
       Folder("Kontakte", 2,
              {NamedContact("Eins"),
               NamedContact("Zwei", {{"LastName", Failing("Zugriff verweigert")}}),
               NamedContact("Drei")}),
       "Zeile 2, Fehler Exception: Error by reading LastName from contact item in folder "
       "\"Kontakte\".\n\nPlease CHECK Outlook security settings and try again!\n\nZugriff "
       "verweigert\n"},
      {"contact with a birthday that is no date",
       Folder("Kontakte", 2,
              {NamedContact("Eins"), NamedContact("Zwei", {{"Birthday", "morgen"}}),
               NamedContact("Drei")}),
       "Zeile 2, Fehler "},
      {"appointment with a refused property",
       Folder("Kalender", 1,
              {NamedAppointment("Eins", "2026-01-01 10:00:00", "2026-01-01 11:00:00"),
               NamedAppointment("Zwei", "2026-01-02 10:00:00", "2026-01-02 11:00:00",
                                {{"Location", Failing("Zugriff verweigert")}}),
               NamedAppointment("Drei", "2026-01-03 10:00:00", "2026-01-03 11:00:00")}),
       "Zeile 2, Fehler Exception: Error by reading property from contact item in folder "
       "\"Kalender\".\n\nPlease CHECK Outlook security settings and try again!\n\nZugriff "
       "verweigert\n"},
      {"task with a refused property",
       Folder("Aufgaben", 3,
              {NamedTask("Eins"), NamedTask("Zwei", {{"Body", Failing("Zugriff verweigert")}}),
               NamedTask("Drei")}),
       "Zeile 2, Fehler EOleException: Zugriff verweigert\n"},
      // Subjects and messages come from outside senders: on standard error their control
      // characters are shown, never done, and a NUL does not cut the line.
      {"texts with control characters",
       Folder("Aufgaben", 3,
              {NamedTask("Eins"),
               NamedTask("Zwei", {{"Body", Failing(std::string("Zugriff\x1b[2J\0verweigert\xc2\x9b",
                                                               24))}}),
               NamedTask(std::string("Drei\x1b]0;Titel\x07\xc2\x9b\x7f!", 18))}),
       "Zeile 2, Fehler EOleException: Zugriff\\x1B[2J\\x00verweigert\\u009B\nLese \"Eins "
       "(04/02/26)\"\nLese \"Drei\\x1B]0;Titel\\x07\\u009B\\x7F! (04/02/26)\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder's name is taken from the case's folder JSON, so each case reads its own kind of
    // folder.
    const std::string folder = c.folder["name"];
    const ProcessResult r = Read(OneStoreMailbox({c.folder}), folder);
    // A single failing item is enough to end the read with status 1, even though the other two
    // items are written.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("\n" + c.error));
    EXPECT_THAT(r.err, Not(HasSubstr("Zeile 1,")));
    EXPECT_THAT(r.err, Not(HasSubstr("Zeile 3,")));
    EXPECT_THAT(r.err, Not(HasSubstr("\r")));
    // The length 4 keeps the NUL in the set. None of NUL, BEL, ESC or DEL may reach standard error
    // raw.
    EXPECT_EQ(r.err.find_first_of(std::string("\0\a\x1b\x7f", 4)), std::string::npos);
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // The list keeps the exact subjects.
    EXPECT_THAT(LabelOf(lines[0]), StartsWith("Eins"));
    // The third item's exact Subject is taken from the case's JSON, control characters included,
    // so standard output keeps them raw while standard error shows them escaped.
    EXPECT_THAT(LabelOf(lines[1]), StartsWith(c.folder["items"][2]["Subject"].get<std::string>()));
    // The status texts of the read go on around the failure.
    EXPECT_THAT(r.err, AllOf(HasSubstr("Lese \"Drei"),
                             EndsWith("Daten aus Outlook erfolgreich gelesen...\n")));
  }
}

// Even with no record written at all, the run still ends with status 1 and not with some other
// code.
TEST_F(ReadTest, EveryItemFailingStillEndsTheReadWithStatusOne) {
  const auto mailbox =
      OneStoreMailbox({Folder("Kontakte", 2,
                              {NamedContact("Eins", {{"Subject", Failing("nein")}}),
                               NamedContact("Zwei", {{"Subject", Failing("nein")}})})});
  const ProcessResult r = Read(mailbox, "Kontakte");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.out, IsEmpty());
  EXPECT_THAT(r.err, HasSubstr("Zeile 1, Fehler EOleException: nein\n"));
  EXPECT_THAT(r.err, HasSubstr("Zeile 2, Fehler EOleException: nein\n"));
}

// The mailbox holds three folders, but only the folder that is asked for is read. Each item adds
// exactly one "Lese" line between the opening and closing texts.
TEST_F(ReadTest, StatusTextsGoToStandardErrorOneLineEach) {
  const auto mailbox =
      OneStoreMailbox({Folder("Kontakte", 2, {NamedContact("Eins"), NamedContact("Zwei")}),
                       Folder("Leer", 2, {}), Folder("Posteingang", 0, {{{"Subject", "Hallo"}}})});
  const ProcessResult r = Read(mailbox, "Kontakte");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_THAT(Lines(r.err),
              ElementsAre("Einträge lesen - bitte Sicherheitsabfrage bestätigen!", "Lese \"Eins\"",
                          "Lese \"Zwei\"", "Daten aus Outlook erfolgreich gelesen..."));

  // An empty folder and a folder whose item gets no "Lese" line both print only the opening and
  // closing texts, and both end with status 0.
  for (const std::string folder : {"Leer", "Posteingang"}) {
    SCOPED_TRACE(folder);
    const ProcessResult nothing = Read(mailbox, folder);
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_THAT(nothing.out, IsEmpty());
    EXPECT_THAT(Lines(nothing.err),
                ElementsAre("Einträge lesen - bitte Sicherheitsabfrage bestätigen!",
                            "Daten aus Outlook erfolgreich gelesen..."));
  }
}

TEST_F(ReadTest, ProgressBarOnATerminal) {
  const auto mailbox = OneStoreMailbox(
      {Folder("Kontakte", 2,
              {NamedContact("Eins"), NamedContact("Zwei", {{"LastName", Failing("verweigert")}}),
               NamedContact("Drei\x1b]0;Titel\x07")})});
  ProcessOptions terminal;
  // Standard error is made to look like a terminal, which turns the status lines into a progress
  // bar that is redrawn in place.
  terminal.stderrTerminal = true;
  const ProcessResult r = Read(mailbox, "Kontakte", {}, terminal);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.out).size(), 2u);
  // The line is redrawn in place; the error gets a line of its own; the bar ends full.
  EXPECT_THAT(r.err, HasSubstr("\r\033[K"));
  EXPECT_THAT(r.err, HasSubstr("Zeile 2, Fehler Exception: Error by reading LastName"));
  EXPECT_THAT(r.err,
              HasSubstr("[####################] 3/3 Daten aus Outlook erfolgreich gelesen..."));
  // The subject's control characters are shown, not done: the only ESC left is the redraw's.
  EXPECT_THAT(r.err, HasSubstr("3/3 Lese \"Drei\\x1B]0;Titel\\x07\""));
  // Every redraw sequence is removed, and the search starts again from the front after each
  // removal. After that no ESC or BEL may remain, which shows that the subject's control
  // characters were escaped.
  std::string rest = r.err;
  for (auto at = rest.find("\r\033[K"); at != std::string::npos; at = rest.find("\r\033[K")) {
    rest.erase(at, 4);
  }
  EXPECT_EQ(rest.find_first_of("\a\x1b"), std::string::npos);
}

TEST_F(ReadTest, StoresWithTheSameFolderNamesAreKeptApart) {
  const auto mailbox = Mailbox({
      Store("Erster", {Folder("Kontakte", 2, {NamedContact("Aus dem ersten")})}),
      Store("Zweiter", {Folder("Kontakte", 2, {NamedContact("Aus dem zweiten")})}),
  });
  // One mailbox file holds both stores with a folder of the same name, and only --store tells them
  // apart.
  const auto path = WriteMailbox(mailbox);
  for (const std::string store : {"Erster", "Zweiter"}) {
    const ProcessResult r =
        Run({"--mailbox", path.string(), "read", "--store", store, "--folder", "Kontakte"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each store gives exactly one line, and it starts with that store's own contact followed by
    // "=".
    EXPECT_THAT(Lines(r.out), ElementsAre(StartsWith(store == "Erster" ? "Aus dem ersten="
                                                                       : "Aus dem zweiten=")));
  }
}

TEST_F(ReadTest, OutputFileThatCannotBeCreatedExitsWithTwoBeforeReading) {
  const auto mailbox = OneStoreMailbox({Folder("Kontakte", 2, {NamedContact("Eins")})});
  // The parent folder does not exist, so the output file cannot be created.
  const auto output = dir_ / "no such folder" / "liste.txt";
  const ProcessResult r = Read(mailbox, "Kontakte", {"--output", output.string()});
  EXPECT_EQ(r.exitCode, 2);
  // Standard error holds only this message and not even the opening status text, which shows the
  // run stopped before reading began.
  EXPECT_EQ(r.err, "ravlen-cli: cannot create the output file \"" + output.string() + "\"\n");
}

}  // namespace
}  // namespace ravlen::test
