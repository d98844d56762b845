#include "reader/contact_item.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/environment.h"
#include "base/errors.h"
#include "base/ole_date.h"
#include "base/own_files.h"
#include "reader/item_entry.h"
#include "reader/item_reading.h"
#include "reader/outlook.h"
#include "reader/value_text.h"
#include "zelmo/record_format.h"

namespace ravlen {

const std::array<ContactField, 30> ContactFieldMap = {{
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
}};

const std::array<std::string_view, 48> ContactNoteProperties = {
    "Account",
    "AssistantName",
    "User1",
    "Business2TelephoneNumber",
    "BusinessAddressPostOfficeBox",
    "YomiCompanyName",
    "CallbackTelephoneNumber",
    "CarTelephoneNumber",
    "Categories",
    "Children",
    "YomiLastName",
    "CompanyMainTelephoneNumber",
    "ComputerNetworkName",
    "CustomerID",
    "Email3Address",
    "FTPSite",
    "GovernmentIDNumber",
    "Hobby",
    "Home2TelephoneNumber",
    "HomeAddressPostOfficeBox",
    "IMAddress",
    "Initials",
    "ISDNNumber",
    "Language",
    "ManagerName",
    "Mileage",
    "NickName",
    "OfficeLocation",
    "OrganizationalIDNumber",
    "OtherAddress",
    "OtherAddressPostalCode",
    "OtherAddressStreet",
    "OtherAddressCity",
    "OtherAddressPostOfficeBox",
    "OtherAddressState",
    "OtherAddressCountry",
    "OtherTelephoneNumber",
    "OtherFaxNumber",
    "PagerNumber",
    "Profession",
    "RadioTelephoneNumber",
    "Spouse",
    "YomiFirstName",
    "Suffix",
    "TelexNumber",
    "User2",
    "User3",
    "User4",
};

namespace {

constexpr std::string_view kCompanyNameProperty = "CompanyName";
constexpr std::string_view kLastNameProperty = "LastName";
constexpr std::string_view kNoName = "[ImportNoName]";
constexpr std::string_view kPictureAttachment = "ContactPicture.jpg";
// Outlook's OlObjectClass of the items a contacts folder holds.
constexpr std::int32_t kContactClass = 40;
constexpr std::int32_t kDistListClass = 69;

bool IsEmptyText(const Variant& value) {
  return value.ToText().empty();
}

// Runs one table read, turning an automation error into the message that tells the user what to
// check: Outlook refuses these reads when its security prompt is not confirmed.
template <typename Read>
Variant GuardedRead(std::string_view property, const std::string& folderName, Read read) {
  try {
    return read();
  } catch (const EOleException& e) {
    throw ReadingError(property, folderName, e);
  }
}

// A distribution list (or any other item) among the contacts has none of a contact's fields: it
// is left out with a note rather than failing. An item that tells no class is read as a contact.
std::optional<ItemEntry> NotAContact(const AutomationObjectPtr& item,
                                     const std::string& folderName) {
  const Variant itemClass =
      GuardedRead("Class", folderName, [&] { return ReadItemProperty(item, "Class"); });
  if (itemClass.IsEmpty() || itemClass.ToInt32() == kContactClass) {
    return std::nullopt;
  }
  ItemEntry left;
  left.kind = ItemKind::NotImported;
  left.name = LabelText(
      GuardedRead("Subject", folderName, [&] { return item->Invoke("Subject"); }).ToText());
  left.note = itemClass.ToInt32() == kDistListClass ? kDistListNotImported : kNoContactNotImported;
  return left;
}

bool IsNoDate(const OleDate& date) {
  static const OleDate noDate = OleDate::FromParts({4501, 1, 1, 0, 0, 0, 0});
  return date == noDate;
}

// Saves the contact's picture into the run's picture folder and returns its path. A picture that
// cannot be saved (no folder for it, a full disk, an attachment that cannot be read) is reported
// as the item's error and gives an empty path: the contact is still read, without its picture.
std::string SavePicture(FolderItems& items, std::int32_t index,
                        const AutomationObjectPtr& attachment, const std::string& entryId) {
  std::string path;
  try {
    path = items.Pictures().Path() + "Ravlen" + PictureNamePart(entryId) + ".jpg";
    // The picture's save is an automation call, whose failures are Outlook's errors.
    if (const Status created = CreateOwnFile(path); !created) {
      throw EOleException(created.text());
    }
    attachment->Invoke("SaveAsFile", {Variant(path)});
    return path;
  } catch (const EOleException& e) {
    if (!path.empty()) {
      std::error_code ignored;
      std::filesystem::remove(PathFromUtf8(path), ignored);
    }
    items.Progress().ShowItemError("Zeile " + std::to_string(index) + ", Fehler " + ErrorText(e) +
                                   " (der Kontakt wird ohne Bild gelesen)");
    return {};
  }
}

}  // namespace

std::string PictureNamePart(const std::string& entryId) {
  std::string result;
  result.reserve(entryId.size());
  for (const char c : entryId) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (plain) {
      result += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "_%02X", static_cast<unsigned char>(c));
      result += escape;
    }
  }
  return result;
}

TItemList ReadContactItem(const OutlookSession& session, const std::string& folderName,
                          std::int32_t index) {
  FolderItems items(session, folderName);
  return ReadContactItem(items, index);
}

TItemList ReadContactItem(FolderItems& items, std::int32_t index) {
  const RegionalSettings& regional = items.Regional();
  const std::string& folderName = items.FolderName();
  std::string result;
  std::string picturePath;

  // One item object for the whole contact: every call reaches Outlook across processes. Its
  // fetch failing reads as the first property failing, as when each read fetched it anew.
  const AutomationObjectPtr item = GuardedRead(ContactFieldMap.front().property, folderName, [&] {
                                     return Variant(items.Fetch(index));
                                   }).ToObject();

  Variant lastName;
  for (const ContactField& field : ContactFieldMap) {
    Variant value;
    if (!field.property.empty()) {
      value = GuardedRead(field.property, folderName, [&] {
        Variant v = ReadItemProperty(item, field.property);
        // The server needs some name for a contact: one without company and last name gets a
        // placeholder company, whatever its first name holds.
        if (field.property == kCompanyNameProperty && IsEmptyText(v) && IsEmptyText(lastName)) {
          v = Variant(std::string(kNoName));
        }
        return v;
      });
      if (field.property == kLastNameProperty) {
        lastName = value;
        // Not even an empty last name: perhaps no contact at all.
        if (value.IsEmpty()) {
          if (std::optional<ItemEntry> left = NotAContact(item, folderName)) {
            return {std::move(*left)};
          }
        }
      }
    }
    result += "\"" + std::string(field.key) + "\":\"" + JsonText(value, regional) + "\",";
  }

  const Variant birthday = item->Invoke("Birthday");
  if (IsNoDate(birthday.ToDate(regional))) {
    result += "\"bday\":\"\",";
  } else {
    result += "\"bday\":\"" + ShortDateText(birthday, regional) + "\",";
  }

  items.Progress().RepaintMainWindow();

  const Variant hasPicture = ReadItemProperty(item, "HasPicture");
  const bool pictured = !hasPicture.IsEmpty() && hasPicture.ToBool();
  // The picture's file is named after the EntryID, so there it must be read; elsewhere a
  // contact without one is still a contact.
  const ItemIdentity identity =
      pictured ? ItemIdentity{items.StoreId(), item->Invoke("EntryID").ToText()}
               : IdentityOf(item, items.StoreId());
  const std::string lastModified = LastModifiedOf(item);
  if (pictured) {
    const auto attachments = item->Invoke("Attachments").ToObject();
    const std::int32_t count = attachments->Invoke("Count").ToInt32();
    for (std::int32_t j = 1; j <= count; ++j) {
      const auto attachment = attachments->Invoke("Item", {Variant(j)}).ToObject();
      if (attachment->Invoke("FileName").ToText() == kPictureAttachment) {
        picturePath = SavePicture(items, index, attachment, identity.entryId);
        break;
      }
    }
  }
  RecordBody record(result);
  // The picture slots take the id of the picture uploaded last, which is this contact's own
  // only when its picture entry stands just before the record: without a saved picture they
  // would give the contact the picture of the contact before it.
  if (!picturePath.empty()) {
    AppendPictureMember(record);
  }

  std::string note = JsonText(item->Invoke("Body"), regional) + "\\n";
  for (const std::string_view property : ContactNoteProperties) {
    const Variant value =
        GuardedRead(property, folderName, [&] { return ReadItemProperty(item, property); });
    if (!IsEmptyText(value)) {
      note += "\\n" + std::string(property) + ": " + JsonText(value, regional);
    }
  }
  record += "\"note\":\"" + note + "\"";

  const std::string label = LabelText(item->Invoke("Subject").ToText());
  TItemList entries;
  if (!picturePath.empty()) {
    ItemEntry picture;
    picture.kind = ItemKind::Picture;
    picture.name = label + std::string(kPictureLabelSuffix);
    picture.picturePath = picturePath;
    picture.item = identity;
    picture.lastModified = lastModified;
    entries.push_back(std::move(picture));
  }
  ItemEntry contact;
  contact.kind = ItemKind::Contact;
  contact.name = label;
  contact.record = std::move(record);
  contact.item = identity;
  contact.lastModified = lastModified;
  entries.push_back(std::move(contact));
  return entries;
}

}  // namespace ravlen
