/*
 * Maps Outlook's item property names to where an Outlook data file keeps them: one table shared by
 * every item, plus one table each for contacts, appointments and tasks. ClassOfMessage turns an
 * item's message class into an ItemClass. FindMappedProperty uses that class to pick which table
 * is searched after the shared one. Lookup then takes the chosen row to a PropertyBag and reads
 * either a tagged property, or a named one by set and number or by set and string. The tables are
 * constant and searched linearly by name, so adding a property means adding one row with the right
 * kind.
 */
#include "sources/data_files/outlook_property_map.h"

#include <array>

#include "sources/automation/names.h"

namespace ravlen::data_files {

namespace {

using K = ValueKind;

// What every item has.
const std::array kCommon = {
    MappedProperty{"Body", nullptr, 0x1000, {}, K::Text},
    MappedProperty{"Sensitivity", nullptr, 0x0036, {}, K::Integer},
    MappedProperty{"Importance", nullptr, 0x0017, {}, K::Integer},
    MappedProperty{"MessageClass", nullptr, 0x001A, {}, K::Text},
    MappedProperty{"Categories", &PS_PUBLIC_STRINGS, 0, "Keywords", K::Categories},
    MappedProperty{"Mileage", &PSETID_Common, 0x8534, {}, K::Text},
    // PR_LAST_MODIFICATION_TIME: tells an item edited after an earlier import.
    MappedProperty{"LastModificationTime", nullptr, 0x3008, {}, K::Time},
};

// Contact rows: a null set marks a tagged property, and a PSETID_Address set marks a named
// property of that set. Only items whose class is Contact see these names, so asking an
// appointment for a contact property finds nothing.
const std::array kContact = {
    MappedProperty{"LastName", nullptr, 0x3A11, {}, K::Text},
    MappedProperty{"FirstName", nullptr, 0x3A06, {}, K::Text},
    MappedProperty{"MiddleName", nullptr, 0x3A44, {}, K::Text},
    MappedProperty{"Title", nullptr, 0x3A45, {}, K::Text},
    MappedProperty{"Suffix", nullptr, 0x3A05, {}, K::Text},
    MappedProperty{"FullName", nullptr, 0x3001, {}, K::Text},
    MappedProperty{"CompanyName", nullptr, 0x3A16, {}, K::Text},
    MappedProperty{"Department", nullptr, 0x3A18, {}, K::Text},
    MappedProperty{"JobTitle", nullptr, 0x3A17, {}, K::Text},
    MappedProperty{"BusinessAddressStreet", &PSETID_Address, 0x8045, {}, K::Text},
    MappedProperty{"BusinessAddressCity", &PSETID_Address, 0x8046, {}, K::Text},
    MappedProperty{"BusinessAddressState", &PSETID_Address, 0x8047, {}, K::Text},
    MappedProperty{"BusinessAddressPostalCode", &PSETID_Address, 0x8048, {}, K::Text},
    MappedProperty{"BusinessAddressCountry", &PSETID_Address, 0x8049, {}, K::Text},
    MappedProperty{"BusinessAddressPostOfficeBox", &PSETID_Address, 0x804A, {}, K::Text},
    MappedProperty{"HomeAddressStreet", nullptr, 0x3A5D, {}, K::Text},
    MappedProperty{"HomeAddressCity", nullptr, 0x3A59, {}, K::Text},
    MappedProperty{"HomeAddressState", nullptr, 0x3A5C, {}, K::Text},
    MappedProperty{"HomeAddressPostalCode", nullptr, 0x3A5B, {}, K::Text},
    MappedProperty{"HomeAddressCountry", nullptr, 0x3A5A, {}, K::Text},
    MappedProperty{"HomeAddressPostOfficeBox", nullptr, 0x3A5E, {}, K::Text},
    MappedProperty{"OtherAddress", &PSETID_Address, 0x801C, {}, K::Text},
    MappedProperty{"OtherAddressStreet", nullptr, 0x3A63, {}, K::Text},
    MappedProperty{"OtherAddressCity", nullptr, 0x3A5F, {}, K::Text},
    MappedProperty{"OtherAddressState", nullptr, 0x3A62, {}, K::Text},
    MappedProperty{"OtherAddressPostalCode", nullptr, 0x3A61, {}, K::Text},
    MappedProperty{"OtherAddressCountry", nullptr, 0x3A60, {}, K::Text},
    MappedProperty{"OtherAddressPostOfficeBox", nullptr, 0x3A64, {}, K::Text},
    MappedProperty{"AssistantPhoneNumber", nullptr, 0x3A2E, {}, K::Text},
    MappedProperty{"BusinessTelephoneNumber", nullptr, 0x3A08, {}, K::Text},
    MappedProperty{"Business2TelephoneNumber", nullptr, 0x3A1B, {}, K::Text},
    MappedProperty{"MobileTelephoneNumber", nullptr, 0x3A1C, {}, K::Text},
    MappedProperty{"BusinessFaxNumber", nullptr, 0x3A24, {}, K::Text},
    MappedProperty{"HomeTelephoneNumber", nullptr, 0x3A09, {}, K::Text},
    MappedProperty{"Home2TelephoneNumber", nullptr, 0x3A2F, {}, K::Text},
    MappedProperty{"HomeFaxNumber", nullptr, 0x3A25, {}, K::Text},
    MappedProperty{"OtherTelephoneNumber", nullptr, 0x3A1F, {}, K::Text},
    MappedProperty{"OtherFaxNumber", nullptr, 0x3A23, {}, K::Text},
    MappedProperty{"CallbackTelephoneNumber", nullptr, 0x3A02, {}, K::Text},
    MappedProperty{"CarTelephoneNumber", nullptr, 0x3A1E, {}, K::Text},
    MappedProperty{"CompanyMainTelephoneNumber", nullptr, 0x3A57, {}, K::Text},
    MappedProperty{"ISDNNumber", nullptr, 0x3A2D, {}, K::Text},
    MappedProperty{"PagerNumber", nullptr, 0x3A21, {}, K::Text},
    MappedProperty{"RadioTelephoneNumber", nullptr, 0x3A1D, {}, K::Text},
    MappedProperty{"TelexNumber", nullptr, 0x3A2C, {}, K::Text},
    MappedProperty{"Email1Address", &PSETID_Address, 0x8083, {}, K::Text},
    MappedProperty{"Email2Address", &PSETID_Address, 0x8093, {}, K::Text},
    MappedProperty{"Email3Address", &PSETID_Address, 0x80A3, {}, K::Text},
    MappedProperty{"WebPage", &PSETID_Address, 0x802B, {}, K::Text},
    MappedProperty{"InternetFreeBusyAddress", &PSETID_Address, 0x80D8, {}, K::Text},
    MappedProperty{"IMAddress", &PSETID_Address, 0x8062, {}, K::Text},
    MappedProperty{"YomiFirstName", &PSETID_Address, 0x802C, {}, K::Text},
    MappedProperty{"YomiLastName", &PSETID_Address, 0x802D, {}, K::Text},
    MappedProperty{"YomiCompanyName", &PSETID_Address, 0x802E, {}, K::Text},
    MappedProperty{"User1", &PSETID_Address, 0x804F, {}, K::Text},
    MappedProperty{"User2", &PSETID_Address, 0x8050, {}, K::Text},
    MappedProperty{"User3", &PSETID_Address, 0x8051, {}, K::Text},
    MappedProperty{"User4", &PSETID_Address, 0x8052, {}, K::Text},
    MappedProperty{"Account", nullptr, 0x3A00, {}, K::Text},
    MappedProperty{"AssistantName", nullptr, 0x3A30, {}, K::Text},
    MappedProperty{"Children", nullptr, 0x3A58, {}, K::JoinedText},
    MappedProperty{"ComputerNetworkName", nullptr, 0x3A49, {}, K::Text},
    MappedProperty{"CustomerID", nullptr, 0x3A4A, {}, K::Text},
    MappedProperty{"FTPSite", nullptr, 0x3A4C, {}, K::Text},
    MappedProperty{"GovernmentIDNumber", nullptr, 0x3A07, {}, K::Text},
    MappedProperty{"Hobby", nullptr, 0x3A43, {}, K::Text},
    MappedProperty{"Initials", nullptr, 0x3A0A, {}, K::Text},
    MappedProperty{"Language", nullptr, 0x3A0C, {}, K::Text},
    MappedProperty{"ManagerName", nullptr, 0x3A4E, {}, K::Text},
    MappedProperty{"NickName", nullptr, 0x3A4F, {}, K::Text},
    MappedProperty{"OfficeLocation", nullptr, 0x3A19, {}, K::Text},
    MappedProperty{"OrganizationalIDNumber", nullptr, 0x3A10, {}, K::Text},
    MappedProperty{"Profession", nullptr, 0x3A46, {}, K::Text},
    MappedProperty{"Spouse", nullptr, 0x3A48, {}, K::Text},
    MappedProperty{"HasPicture", &PSETID_Address, lid::kHasPicture, {}, K::Bool},
};

// ReminderSet also appears in kTask because FindMappedProperty searches only one class table. A
// name that two classes need must therefore be listed in both.
const std::array kAppointment = {
    MappedProperty{"Location", &PSETID_Appointment, lid::kLocation, {}, K::Text},
    MappedProperty{"BusyStatus", &PSETID_Appointment, lid::kBusyStatus, {}, K::Integer},
    MappedProperty{"AllDayEvent", &PSETID_Appointment, lid::kSubType, {}, K::Bool},
    MappedProperty{"ReminderSet", &PSETID_Common, lid::kReminderSet, {}, K::Bool},
    MappedProperty{
        "ReminderMinutesBeforeStart", &PSETID_Common, lid::kReminderDelta, {}, K::Integer},
};

// The task dates use LocalDate rather than Time, so they are served as stored instead of being
// converted from UTC. PercentComplete is kept as a fraction and served as a whole percentage
// because of its kind.
const std::array kTask = {
    MappedProperty{"Status", &PSETID_Task, 0x8101, {}, K::Integer},
    MappedProperty{"PercentComplete", &PSETID_Task, 0x8102, {}, K::Percent},
    MappedProperty{"StartDate", &PSETID_Task, 0x8104, {}, K::LocalDate},
    MappedProperty{"DueDate", &PSETID_Task, 0x8105, {}, K::LocalDate},
    MappedProperty{"DateCompleted", &PSETID_Task, 0x810F, {}, K::LocalDate},
    MappedProperty{"Complete", &PSETID_Task, 0x811C, {}, K::Bool},
    MappedProperty{"ReminderSet", &PSETID_Common, lid::kReminderSet, {}, K::Bool},
    MappedProperty{"ReminderTime", &PSETID_Common, lid::kReminderTime, {}, K::Time},
};

// Returns a copy of the first row whose name matches by NamesEqual; if a name were listed twice in
// one table, the earlier row would win.
template <typename Table>
std::optional<MappedProperty> Find(const Table& table, std::string_view name) {
  for (const MappedProperty& p : table) {
    if (NamesEqual(p.name, name)) {
      return p;
    }
  }
  // No row matched; FindMappedProperty passes this on as not found.
  return std::nullopt;
}

// True when messageClass is the prefix itself, or the prefix followed by a dot and more. With
// prefix IPM.Task, both IPM.Task and IPM.Task.Custom match, while IPM.TaskRequest does not because
// the character after the prefix is R rather than a dot. The size check comes first so that the
// index just after the prefix stays inside the string.
bool StartsWithClass(std::string_view messageClass, std::string_view prefix) {
  return messageClass.size() >= prefix.size() &&
         NamesEqual(messageClass.substr(0, prefix.size()), prefix) &&
         (messageClass.size() == prefix.size() || messageClass[prefix.size()] == '.');
}

}  // namespace

// Because each test needs a dot or the end right after its prefix, no two tests can match the same
// class. Anything unmatched, an empty class included, becomes Other.
ItemClass ClassOfMessage(std::string_view messageClass) {
  // Outlook.com keeps the people of an account as IPM.AbchPerson; Outlook shows them as contacts.
  if (StartsWithClass(messageClass, "IPM.Contact") ||
      StartsWithClass(messageClass, "IPM.AbchPerson")) {
    return ItemClass::Contact;
  }
  if (StartsWithClass(messageClass, "IPM.DistList")) {
    return ItemClass::DistList;
  }
  if (StartsWithClass(messageClass, "IPM.Appointment") ||
      StartsWithClass(messageClass, "IPM.OLE.CLASS.{00061055-0000-0000-C000-000000000046}")) {
    return ItemClass::Appointment;
  }
  if (StartsWithClass(messageClass, "IPM.Task")) {
    return ItemClass::Task;
  }
  return ItemClass::Other;
}

// Shared names win, because the common table is searched first; a class row reusing a common name
// would never be reached. DistList and Other have no table of their own, so for them only the
// common names resolve.
std::optional<MappedProperty> FindMappedProperty(ItemClass itemClass, std::string_view name) {
  if (auto common = Find(kCommon, name)) {
    return common;
  }
  switch (itemClass) {
    case ItemClass::Contact:
      return Find(kContact, name);
    case ItemClass::Appointment:
      return Find(kAppointment, name);
    case ItemClass::Task:
      return Find(kTask, name);
    default:
      return std::nullopt;
  }
}

// The row's shape picks the bag lookup. No set means a tagged property looked up by id. A set with
// a string name means a property named by string, whose id is ignored; Categories carries id 0 for
// this reason. Otherwise the set and number are used.
const Property* Lookup(const PropertyBag& bag, const MappedProperty& property) {
  if (property.set == nullptr) {
    return bag.Tagged(property.id);
  }
  if (!property.stringName.empty()) {
    return bag.Named(*property.set, property.stringName);
  }
  return bag.Named(*property.set, property.id);
}

}  // namespace ravlen::data_files
