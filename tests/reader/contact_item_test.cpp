/*
 * Tests how an Outlook contact item becomes import lines: one "label=members" line holding the
 * contact's record as JSON members without braces, with an optional picture line before it, joined
 * by CRLF. The fixture sets up a simulated mailbox with OpenFolders and reads an item with
 * ReadContactItem, ReadContactEntries or ReadFolder. Looped cases end with OutlookDisconnect
 * before the next case opens folders again. The tests cover member mapping, the organisation
 * fallback, birthday formatting, note assembly, escaping of line breaks, picture saving in a
 * per-run folder and the wording of read errors.
 */
#include "reader/contact_item.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/regional_settings.h"
#include "reader/outlook.h"
#include "tests/reader/outlook_test_support.h"

namespace ravlen::test {
namespace {

// Tail of every wrapped read error: it follows the folder name and closes its quote, and the
// message Outlook raised comes after it.
const std::string kSecurityHint =
    "\".\r\n\r\nPlease CHECK Outlook security settings and try again!";
// Member placed between "bday" and "note" only when a picture was saved; its placeholder tokens
// are left in the record text as they stand.
const std::string kJpegPhoto =
    "\"jpegphoto\":\"index.php?method=Zelmobase.getImage&application=Zelmobase&location=tempFile&"
    "id=%%ZELMO20_PID%%&width=90&height=120&ratiomode=0&mtime=%%ZELMO20_TIME%%\",";

class ContactTest : public OutlookTest {
 protected:
  // The text of the only contact of a fresh contacts folder.
  std::string Read(const json& contact) {
    // The folder holds exactly this contact, so ReadContactItem reads it at index 1; indexes start
    // at 1, as the out-of-range error in MissingItemOrFolderNamesTheFirstProperty shows.
    OpenFolders(json::array({Folder("Kontakte", 2, json::array({contact}))}));
    return CheckRecordLines(ReadContactItem("Kontakte", 1));
  }
  // The record of a contact without picture, as the server gets it.
  json Record(const json& contact) {
    // Only a saved picture adds a second line, so a contact without a picture must give a single
    // line.
    const std::string text = Read(contact);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    return ParseBody(ValueOf(text));
  }
};

// Birthday 4501-01-01 reads as an empty "bday", and empty further properties such as Hobby add
// nothing to the note. Only Spouse adds a line, so the note is "Kundin", a line break, then
// "\nSpouse: Max".
TEST_F(ContactTest, WorkedExample) {
  // Mapped and further properties left out or empty read the same.
  const std::string text = Read(Contact({{"Subject", "Erika Muster"},
                                         {"LastName", "Muster"},
                                         {"FirstName", "Erika"},
                                         {"MiddleName", ""},
                                         {"CompanyName", "Beispiel GmbH"},
                                         {"Body", "Kundin"},
                                         {"Spouse", "Max"},
                                         {"Hobby", ""},
                                         {"Birthday", Date("4501-01-01 00:00:00")},
                                         {"HasPicture", false}}));
  // All 32 members appear in this fixed order even when empty. The label before '=' is the
  // Subject, and "\n" in the raw string is the two-character JSON escape, not a line break.
  EXPECT_EQ(
      text,
      R"(Erika Muster="n_family":"Muster","n_given":"Erika","n_middle":"","n_prefix":"","org_name":"Beispiel GmbH","org_unit":"","title":"","adr_one_street":"","adr_one_street2":"","adr_one_locality":"","adr_one_region":"","adr_one_postalcode":"","adr_one_countryname":"","adr_two_street":"","adr_two_street2":"","adr_two_locality":"","adr_two_region":"","adr_two_postalcode":"","adr_two_countryname":"","tel_assistent":"","tel_work":"","tel_cell":"","tel_fax":"","tel_home":"","tel_fax_home":"","tel_cell_private":"","email":"","email_home":"","url":"","freebusy_uri":"","bday":"","note":"Kundin\n\nSpouse: Max")");
  ParseBody(ValueOf(text));
}

// Each record member and the Outlook property it is read from; the two left empty name none.
TEST_F(ContactTest, EveryMappedPropertyLandsInItsMember) {
  // The 30 mapped members; both street2 members take no property, so they always stay empty.
  const std::pair<const char*, const char*> members[] = {
      {"n_family", "LastName"},
      {"n_given", "FirstName"},
      {"n_middle", "MiddleName"},
      {"n_prefix", "Title"},
      {"org_name", "CompanyName"},
      {"org_unit", "Department"},
      {"title", "JobTitle"},
      {"adr_one_street", "BusinessAddressStreet"},
      {"adr_one_street2", ""},
      {"adr_one_locality", "BusinessAddressCity"},
      {"adr_one_region", "BusinessAddressState"},
      {"adr_one_postalcode", "BusinessAddressPostalCode"},
      {"adr_one_countryname", "BusinessAddressCountry"},
      {"adr_two_street", "HomeAddressStreet"},
      {"adr_two_street2", ""},
      {"adr_two_locality", "HomeAddressCity"},
      {"adr_two_region", "HomeAddressState"},
      {"adr_two_postalcode", "HomeAddressPostalCode"},
      {"adr_two_countryname", "HomeAddressCountry"},
      {"tel_assistent", "AssistantPhoneNumber"},
      {"tel_work", "BusinessTelephoneNumber"},
      {"tel_cell", "MobileTelephoneNumber"},
      {"tel_fax", "BusinessFaxNumber"},
      {"tel_home", "HomeTelephoneNumber"},
      {"tel_fax_home", "HomeFaxNumber"},
      {"tel_cell_private", "RadioPhoneNumber"},
      {"email", "Email1Address"},
      {"email_home", "Email2Address"},
      {"url", "WebPage"},
      {"freebusy_uri", "InternetFreeBusyAddress"},
  };
  json contact = Contact();
  for (const auto& [member, property] : members) {
    // Members without a property are skipped, so no value can reach the street2 members.
    if (*property != '\0') {
      // A value derived from the property's own name makes any member filled from the wrong
      // property show up.
      contact[property] = std::string("v:") + property;
    }
  }
  const json record = Record(contact);
  // 30 mapped members plus "bday" and "note" make 32; an extra or missing member changes the
  // count.
  ASSERT_EQ(record.size(), std::size(members) + 2);  // bday, note
  for (const auto& [member, property] : members) {
    SCOPED_TRACE(member);
    EXPECT_EQ(record.at(member), *property == '\0' ? "" : std::string("v:") + property);
  }
}

// "org_name" falls back to "[ImportNoName]" only when both CompanyName and LastName are empty or
// null. A last name alone leaves "org_name" empty, and FirstName plays no part in the fallback.
TEST_F(ContactTest, OrganisationName) {
  struct Case {
    const char* name;
    json properties;
    std::string orgName;
    std::string family;
    std::string given;
  };
  const Case cases[] = {
      {"first name only", {{"FirstName", "Erika"}}, "[ImportNoName]", "", "Erika"},
      {"nothing at all", json::object(), "[ImportNoName]", "", ""},
      {"company without last name", {{"CompanyName", "Firma AG"}}, "Firma AG", "", ""},
      {"last name without company", {{"LastName", "Muster"}}, "", "Muster", ""},
      {"company null", {{"CompanyName", nullptr}, {"LastName", nullptr}}, "[ImportNoName]", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json record = Record(Contact(c.properties));
    EXPECT_EQ(record["org_name"], c.orgName);
    EXPECT_EQ(record["n_family"], c.family);
    EXPECT_EQ(record["n_given"], c.given);
    OutlookDisconnect();
  }
}

// The date is written day.month.year and the time of day is dropped: 1980-02-29 13:45 gives
// "29.02.1980". The date 4501-01-01 gives "".
TEST_F(ContactTest, Birthday) {
  EXPECT_EQ(Record(Contact({{"Birthday", Date("1970-12-24 00:00:00")}}))["bday"], "24.12.1970");
  OutlookDisconnect();
  EXPECT_EQ(Record(Contact({{"Birthday", Date("1980-02-29 13:45:00")}}))["bday"], "29.02.1980");
  OutlookDisconnect();
  EXPECT_EQ(Record(Contact({{"Birthday", Date("4501-01-01 00:00:00")}}))["bday"], "");
  OutlookDisconnect();
  // The regional date format applies to reads after this call, so the same birthday now reads as
  // "1970-12-24".
  UseRegionalSettings(RegionalSettings{"yyyy-mm-dd", ":"});
  EXPECT_EQ(Record(Contact({{"Birthday", Date("1970-12-24 00:00:00")}}))["bday"], "1970-12-24");
}

// The note is the body with CRLF turned into "\n", then "\n", then "\nName: value" for each
// non-empty further property. An empty contact therefore still gives "\n".
TEST_F(ContactTest, Note) {
  struct Case {
    const char* name;
    json properties;
    // Written in escaped form, so each "\\n" here is the two-character escape in the record text.
    std::string note;  // as it stands in the record
  };
  const Case cases[] = {
      {"nothing", json::object(), "\\n"},
      {"notes only", {{"Body", "Zeile 1\r\nZeile 2"}}, "Zeile 1\\nZeile 2\\n"},
      {"spouse only",
       {{"Body", "Kundin"}, {"Spouse", "Max \"Maxi\""}},
       "Kundin\\n\\nSpouse: Max \\\"Maxi\\\""},
      {"in table order",
       {{"User4", "vier"}, {"Account", "A-1"}, {"Mileage", 120}, {"Children", ""}},
       "\\n\\nAccount: A-1\\nMileage: 120\\nUser4: vier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Read(Contact(c.properties));
    // "note" must be the last member, so its escaped text must end the line.
    const std::string tail = "\"note\":\"" + c.note + "\"";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    ParseBody(ValueOf(text));
    OutlookDisconnect();
  }
}

// Fills every property of ContactNoteProperties and expects one note line for each, in table
// order, after the empty body's "\n".
TEST_F(ContactTest, AllFurtherPropertiesInOrder) {
  json contact = Contact();
  std::string expected = "\\n";
  for (const std::string_view property : ContactNoteProperties) {
    contact[std::string(property)] = std::string(property) + "-Wert";
    expected += "\\n" + std::string(property) + ": " + std::string(property) + "-Wert";
  }
  const json record = Record(contact);
  // Parsing the escaped expected text as a JSON string gives the value the record holds for
  // "note".
  EXPECT_EQ(record["note"], json::parse("\"" + expected + "\""));
}

// '=' separates the label from the record, so it is replaced in the label by a space; values
// inside the JSON keep it.
TEST_F(ContactTest, LabelIsTheSubjectWithoutEquals) {
  const std::string text = Read(Contact({{"Subject", "A=B"}, {"LastName", "x=y"}}));
  EXPECT_EQ(LabelOf(text), "A B");
  EXPECT_EQ(ParseBody(ValueOf(text))["n_family"], "x=y");
}

// Each of CR and LF in the label becomes one space, which gives two spaces between the words.
TEST_F(ContactTest, SubjectWithLineBreakStaysOneEntry) {
  const std::string text = Read(Contact({{"Subject", "Erika\r\nMuster"}}));
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(LabelOf(text), "Erika  Muster");
}

// Raw tabs and line breaks never reach the output. In values a tab becomes four spaces and CR and
// LF stay as JSON escapes, so the parsed record gets them back.
TEST_F(ContactTest, ValuesWithControlCharactersStayOnOneLine) {
  const std::string text = Read(Contact(
      {{"LastName", "a\tb\rc"}, {"Body", std::string("x\x01y\r\n")}, {"Hobby", "Zeile\nZwei"}}));
  EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos);
  const json record = ParseBody(ValueOf(text));
  EXPECT_EQ(record["n_family"], "a    b\rc");
  // Body "x\x01y\r\n" gives "x\x01y\n", then the separator "\n", then "\nHobby: Zeile\nZwei".
  EXPECT_EQ(record["note"], std::string("x\x01y\n\n\nHobby: Zeile\nZwei"));
}

// A saved picture adds the line "Subject (Bild)=path" before the record line. The file is named
// "Ravlen" plus the EntryID plus ".jpg" and lies in a run folder directly inside pictures_.
TEST_F(ContactTest, PictureSavedAndLineFirst) {
  const std::string text = Read(
      Contact({{"Subject", "Erika Muster"},
               {"HasPicture", true},
               {"EntryID", "00000000EBF1DAED"},
               {"Attachments",
                json::array({{{"FileName", "Visitenkarte.vcf"}, {"data", "QkVHSU4="}},
                             {{"FileName", "ContactPicture.jpg"}, {"data", "/9j/4AAQSkZJRg=="}},
                             {{"FileName", "ContactPicture.jpg"}, {"data", "QUJD"}}})}}));
  const auto crlf = text.find("\r\n");
  ASSERT_NE(crlf, std::string::npos);
  const std::string pictureLine = text.substr(0, crlf);
  const std::string recordLine = text.substr(crlf + 2);
  const std::string path = ValueOf(pictureLine);
  EXPECT_EQ(pictureLine, "Erika Muster (Bild)=" + path);
  EXPECT_EQ(std::filesystem::path(path).filename(), "Ravlen00000000EBF1DAED.jpg");
  // In a folder of the run's own inside the temporary folder.
  EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), pictures_);
  // Only the first attachment of that name is saved.
  EXPECT_EQ(ReadFile(path), std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10));
  EXPECT_EQ(LabelOf(recordLine), "Erika Muster");
  // The placeholder member sits right after "bday" and right before "note".
  EXPECT_NE(recordLine.find("\"bday\":\"\"," + kJpegPhoto + "\"note\":"), std::string::npos);
  ParseBody(ValueOf(recordLine));
}

// Without a saved picture the record names none: placeholders there would take the picture that
// was uploaded last, another contact's.
TEST_F(ContactTest, NoPictureSavedNoPictureMember) {
  struct Case {
    const char* name;
    json properties;
  };
  const Case cases[] = {
      {"picture but no such attachment",
       {{"HasPicture", true},
        {"Attachments", json::array({{{"FileName", "contactpicture.JPG"}, {"data", "QUJD"}}})}}},
      {"picture without attachments", {{"HasPicture", true}, {"Attachments", json::array()}}},
      {"attachment but no picture",
       {{"HasPicture", false},
        {"Attachments", json::array({{{"FileName", "ContactPicture.jpg"}, {"data", "QUJD"}}})}}},
      {"HasPicture null", {{"HasPicture", nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = Read(Contact(c.properties));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("jpegphoto"), std::string::npos);
    EXPECT_EQ(text.find("%%ZELMO20_"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(pictures_));
    OutlookDisconnect();
  }
  json contact = Contact();
  contact.erase("HasPicture");
  EXPECT_EQ(Read(contact).find("jpegphoto"), std::string::npos);
}

// The EntryID comes from the mailbox; whatever it holds, the picture lands directly in the run's
// own folder in the temporary folder, and different EntryIDs never share a file.
TEST_F(ContactTest, PicturePathStaysInTheTemporaryFolder) {
  const std::string entryIds[] = {"../../etc/x", "..",  "a/b",    "a\\b", "C:\\Windows\\x",
                                  "a_2Fb",       "a b", "a\r\nb", "/abs", "ÄÖ"};
  std::set<std::string> paths;
  json items = json::array();
  for (const std::string& id : entryIds) {
    items.push_back(Contact(
        {{"Subject", id},
         {"HasPicture", true},
         {"EntryID", id},
         {"Attachments", json::array({{{"FileName", "ContactPicture.jpg"}, {"data", "QUJD"}}})}}));
  }
  OpenFolders(json::array({Folder("Kontakte", 2, items)}));
  TItemList list;
  ASSERT_TRUE(ReadFolder("Kontakte", list));
  EXPECT_TRUE(progress_.errors.empty());
  // Each contact gives a picture line followed by its record line, so even indexes hold paths.
  ASSERT_EQ(list.size(), 2 * std::size(entryIds));
  for (std::size_t i = 0; i < list.size(); i += 2) {
    const std::string path = ValueOf(list[i]);
    SCOPED_TRACE(path);
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), pictures_);
    EXPECT_EQ(name.rfind("Ravlen", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
    EXPECT_EQ(
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_."),
        std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    paths.insert(path);
    ParseBody(ValueOf(list[i + 1]));
  }
  // All 10 paths differ, including "a_2Fb" and "a/b", so an encoded name never matches a literal
  // one.
  EXPECT_EQ(paths.size(), std::size(entryIds));
  EXPECT_EQ(PictureNamePart("00AB12ef"), "00AB12ef");
  // Letters and digits are kept; any other byte becomes '_' plus its two hex digits, so "." gives
  // "_2E" and "/" gives "_2F".
  EXPECT_EQ(PictureNamePart("../x"), "_2E_2E_2Fx");
}

// The temporary folder may be shared: each run saves its pictures in a folder of its own, so
// what another user or another run put there is neither written into nor removed. A picture
// that cannot be saved at all fails the picture alone: the contact is read without it.
TEST_F(ContactTest, PicturesGoToTheRunsOwnFolder) {
  const auto withPicture = [](const std::string& entryId) {
    return Contact(
        {{"Subject", entryId},
         {"HasPicture", true},
         {"EntryID", entryId},
         {"Attachments", json::array({{{"FileName", "ContactPicture.jpg"}, {"data", "QUJD"}}})}});
  };
  const std::string planted = (pictures_ / "RavlenPLANTED.jpg").string();
  WriteFile(planted, "planted");
  GiveToAnotherUser(planted);
  std::filesystem::create_directory(pictures_ / "RavlenDIR.jpg");
  WriteFile(pictures_ / "RavlenEARLIER.jpg", "from another run");
  std::string path;
  for (const char* entryId : {"PLANTED", "DIR", "EARLIER"}) {
    SCOPED_TRACE(entryId);
    OpenFolders(json::array({Folder("Kontakte", 2, json::array({withPicture(entryId)}))}));
    const TItemList entries = ReadContactEntries("Kontakte", 1);
    ASSERT_EQ(entries.size(), 2u);
    path = entries[0].picturePath;
    EXPECT_EQ(ReadFile(path), "ABC");
    // Each picture still reads back, which shows it was written to the run's own folder and not
    // onto the occupied names.
    EXPECT_NE(std::filesystem::path(path).parent_path(), pictures_);
    OutlookDisconnect();
  }
  EXPECT_EQ(ReadFile(planted), "planted");
  EXPECT_EQ(ReadFile(pictures_ / "RavlenEARLIER.jpg"), "from another run");
  EXPECT_TRUE(std::filesystem::is_directory(pictures_ / "RavlenDIR.jpg"));

  // The session's end removes its pictures and its folder, and nothing else.
  session_.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
  EXPECT_EQ(ReadFile(planted), "planted");

  // A temporary folder that cannot take the pictures' folder.
  PictureFolder nowhere((dir_ / "no-such-folder").string() + "/");
  OpenFolders(json::array({Folder("Kontakte", 2, json::array({withPicture("NOWHERE")}))}));
  session_->UsePictureFolder(nowhere);
  TItemList list;
  ASSERT_TRUE(ReadFolder("Kontakte", list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].kind, ItemKind::Contact);
  // The picture failure drops only the PictureId slot. The contact is still listed and the failure
  // is reported once, with a note that the contact is read without a picture.
  EXPECT_FALSE(list[0].record.Has(RecordSlot::PictureId));
  ASSERT_EQ(progress_.errors.size(), 1u);
  EXPECT_EQ(progress_.errors[0].rfind(
                "Zeile 1, Fehler EOleException: Cannot create a folder for the pictures", 0),
            0u)
      << progress_.errors[0];
  EXPECT_TRUE(progress_.errors[0].ends_with("(der Kontakt wird ohne Bild gelesen)"));
}

TEST_F(ContactTest, ReadErrors) {
  // A property given as an "$error" object makes reading it fail with that message.
  const json denied = {{"$error", "Zugriff verweigert"}};
  // Behind the message that tells what to check: Outlook's own.
  const std::string kDenied = "\r\n\r\nZugriff verweigert";
  struct Case {
    const char* property;
    std::string error;
  };
  const Case cases[] = {
      {"LastName", "Exception: Error by reading LastName from contact item in folder \"Kontakte" +
                       kSecurityHint + kDenied},
      {"CompanyName",
       "Exception: Error by reading CompanyName from contact item in folder "
       "\"Kontakte" +
           kSecurityHint + kDenied},
      {"InternetFreeBusyAddress",
       "Exception: Error by reading InternetFreeBusyAddress from contact item in folder "
       "\"Kontakte" +
           kSecurityHint + kDenied},
      {"Hobby", "Exception: Error by reading Hobby from contact item in folder \"Kontakte" +
                    kSecurityHint + kDenied},
      {"User4", "Exception: Error by reading User4 from contact item in folder \"Kontakte" +
                    kSecurityHint + kDenied},
      // These reads are not wrapped: Outlook's own message.
      {"Birthday", "EOleException: Zugriff verweigert"},
      {"HasPicture", "EOleException: Zugriff verweigert"},
      {"Body", "EOleException: Zugriff verweigert"},
      {"Subject", "EOleException: Zugriff verweigert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    OpenFolders(
        json::array({Folder("Kontakte", 2, json::array({Contact({{c.property, denied}})}))}));
    EXPECT_EQ(ErrorOf([&] { ReadContactItem("Kontakte", 1); }), c.error);
    OutlookDisconnect();
  }
}

// When the item or folder cannot be reached, the error names LastName, the first property read,
// and appends the lookup failure.
TEST_F(ContactTest, MissingItemOrFolderNamesTheFirstProperty) {
  OpenFolders(json::array({Folder("Kontakte", 2, json::array({Contact()}))}));
  EXPECT_EQ(ErrorOf([&] { ReadContactItem("Kontakte", 2); }),
            "Exception: Error by reading LastName from contact item in folder \"Kontakte" +
                kSecurityHint + "\r\n\r\nIndex 2 is out of range: the collection holds 1 element.");
  EXPECT_EQ(ErrorOf([&] { ReadContactItem("Fehlt", 1); }),
            "Exception: Error by reading LastName from contact item in folder \"Fehlt" +
                kSecurityHint + "\r\n\r\nNo folder named \"Fehlt\" in \"Persönliche Ordner\".");
}

// A contact with no Birthday at all fails with an unwrapped EOleException, unlike an empty
// property elsewhere.
TEST_F(ContactTest, ItemWithoutBirthdayFails) {
  json contact = Contact();
  contact.erase("Birthday");
  OpenFolders(json::array({Folder("Kontakte", 2, json::array({contact}))}));
  EXPECT_EQ(ErrorOf([&] { ReadContactItem("Kontakte", 1); }).rfind("EOleException: ", 0), 0u);
}

}  // namespace
}  // namespace ravlen::test
