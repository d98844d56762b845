#pragma once

// Outlook's item properties by name, as the file stores them: a MAPI property tag, or a named
// property given by its property set and number (or name).
#include <cstdint>
#include <optional>
#include <string_view>

#include "sources/data_files/mapi_properties.h"

namespace ravlen::data_files {

enum class ValueKind {
  Text,
  Integer,
  Bool,
  Time,        // an instant in UTC, served as the machine's wall-clock time
  LocalDate,   // a date stored as its wall-clock value (task dates), served as it is
  Percent,     // a fraction from 0 to 1, served as a whole percentage
  JoinedText,  // several texts, served joined by "; " as Outlook does for Children
  Categories,  // several texts, served joined by ", "
};

struct MappedProperty {
  std::string_view name;        // Outlook's property name
  const Guid* set;              // null for a tagged property
  std::uint32_t id;             // the tag's id or the named property's number
  std::string_view stringName;  // a property named by string (then id is unused)
  ValueKind kind;
};

// The kinds of item whose properties differ.
enum class ItemClass { Contact, DistList, Appointment, Task, Other };

ItemClass ClassOfMessage(std::string_view messageClass);

// The stored property behind a name for an item class; std::nullopt when the class has no such
// stored property (computed ones such as Start are the item's own business).
std::optional<MappedProperty> FindMappedProperty(ItemClass itemClass, std::string_view name);

// Looks a mapped property up in a bag, checking the property set of named ones.
const Property* Lookup(const PropertyBag& bag, const MappedProperty& property);

// Named properties the item objects read directly.
namespace lid {
// PSETID_Appointment
constexpr std::uint32_t kBusyStatus = 0x8205;
constexpr std::uint32_t kLocation = 0x8208;
constexpr std::uint32_t kStartWhole = 0x820D;
constexpr std::uint32_t kEndWhole = 0x820E;
constexpr std::uint32_t kAppointmentRecur = 0x8216;
constexpr std::uint32_t kSubType = 0x8215;
constexpr std::uint32_t kStateFlags = 0x8217;
constexpr std::uint32_t kRecurring = 0x8223;
constexpr std::uint32_t kExceptionReplaceTime = 0x8228;
constexpr std::uint32_t kTimeZoneStruct = 0x8233;
constexpr std::uint32_t kTimeZoneDefinitionStartDisplay = 0x825E;
constexpr std::uint32_t kTimeZoneDefinitionEndDisplay = 0x825F;
constexpr std::uint32_t kTimeZoneDefinitionRecur = 0x8260;
// PSETID_Common
constexpr std::uint32_t kReminderDelta = 0x8501;
constexpr std::uint32_t kReminderTime = 0x8502;
constexpr std::uint32_t kReminderSet = 0x8503;
// PSETID_Task
constexpr std::uint32_t kTaskRecurrence = 0x8116;
constexpr std::uint32_t kTaskFRecurring = 0x8126;
// PSETID_Address
constexpr std::uint32_t kHasPicture = 0x8015;
constexpr std::uint32_t kBirthdayLocal = 0x80DE;
}  // namespace lid

namespace tag {
constexpr std::uint32_t kSubject = 0x0037;
constexpr std::uint32_t kBody = 0x1000;
constexpr std::uint32_t kBirthday = 0x3A42;
constexpr std::uint32_t kDisplayName = 0x3001;
constexpr std::uint32_t kExceptionReplaceTime = 0x7FF9;
}  // namespace tag

}  // namespace ravlen::data_files
