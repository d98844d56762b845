#pragma once

// The properties of one message, attachment or folder as the file stores them: tagged
// properties by their 16-bit id, named properties by property set GUID and number or name.
// The library resolves named ids by number alone, and the same number means different things
// in different property sets, so every named lookup checks the set as well.
#include <libpff.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravlen::data_files {

// A GUID in the byte order the file stores it (the first three fields little-endian).
using Guid = std::array<std::uint8_t, 16>;

// "00062004-0000-0000-C000-000000000046" in the file's byte order.
Guid GuidFromText(std::string_view text);

// The property sets this program reads from.
extern const Guid PSETID_Address;
extern const Guid PSETID_Appointment;
extern const Guid PSETID_Task;
extern const Guid PSETID_Common;
extern const Guid PS_PUBLIC_STRINGS;

// MAPI property types.
enum : std::uint32_t {
  kTypeInt16 = 0x0002,
  kTypeInt32 = 0x0003,
  kTypeDouble = 0x0005,
  kTypeBool = 0x000B,
  kTypeInt64 = 0x0014,
  kTypeString8 = 0x001E,
  kTypeUnicode = 0x001F,
  kTypeTime = 0x0040,
  kTypeBinary = 0x0102,
  kTypeMultiString8 = 0x101E,
  kTypeMultiUnicode = 0x101F,
};

struct Property {
  std::uint32_t id = 0;            // the tag's id, or the id the file gave a named property
  std::uint32_t type = 0;          // MAPI property type
  std::optional<Guid> set;         // named properties only
  std::uint32_t number = 0;        // named by number (set and number)
  std::string name;                // named by string (set and name)
  std::string bytes;               // the value as stored; strings already as UTF-8
  std::vector<std::string> texts;  // multi-valued strings, UTF-8
};

class PropertyBag {
 public:
  const Property* Tagged(std::uint32_t id) const;
  const Property* Named(const Guid& set, std::uint32_t number) const;
  const Property* Named(const Guid& set, std::string_view name) const;

  void Add(Property property) { properties_.push_back(std::move(property)); }
  bool Empty() const { return properties_.empty(); }

 private:
  std::vector<Property> properties_;
};

// Little-endian numbers from a property's bytes; std::nullopt when it is too short.
std::optional<std::int64_t> IntegerValue(const Property* property);
std::optional<double> DoubleValue(const Property* property);
// A FILETIME (100 ns since 1601-01-01 UTC).
std::optional<std::int64_t> FileTimeValue(const Property* property);

// Reads the first record set of a libpff item (message, attachment, folder, store).
// Throws DataFileError (what names the item) when the library cannot read it.
PropertyBag ReadProperties(libpff_item_t* item, const std::string& what);

}  // namespace ravlen::data_files
