/*
 * Turns libpff record entries into PropertyBag values and reads typed numbers back out of them.
 * ReadProperties walks the first record set of an item and reads each entry's id and type. It
 * resolves ids from 0x8000 up through the file's name-to-id map with ReadName, then stores strings
 * as UTF-8 text, multi-valued strings as a list, and anything else as raw bytes. Each library call
 * goes through Check with a message naming the item and the entry. The lookups and value readers
 * afterwards work only on the stored bytes.
 */
#include "sources/data_files/mapi_properties.h"

#include <cstring>

#include "sources/data_files/pff_handles.h"

namespace ravlen::data_files {

namespace {

// Any character that is not a hex digit reads as 0, so GuidFromText never fails; a malformed text
// just yields zero nibbles.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return 0;
}

constexpr DataFileError::Kind kDamaged = DataFileError::Kind::Damaged;

// The size the library reports counts the terminating NUL, so a size of 0 or 1 means an empty
// string and skips the second call.
std::string Utf8Text(libpff_record_entry_t* entry, const std::string& what) {
  size_t size = 0;
  Check(kDamaged, what, [&](libpff_error_t** e) {
    return libpff_record_entry_get_data_as_utf8_string_size(entry, &size, e);
  });
  if (size <= 1) {
    return {};
  }
  std::string text(size, '\0');
  Check(kDamaged, what, [&](libpff_error_t** e) {
    return libpff_record_entry_get_data_as_utf8_string(
        entry, reinterpret_cast<std::uint8_t*>(text.data()), size, e);
  });
  // Cuts the string at the first NUL, which drops the terminator and anything after an embedded
  // NUL.
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::vector<std::string> Utf8Texts(libpff_record_entry_t* entry, const std::string& what) {
  libpff_multi_value_t* raw = nullptr;
  // The trailing true lets a missing multi-value come back as 0 instead of throwing; that case
  // yields an empty list.
  const int found = Check(
      kDamaged, what,
      [&](libpff_error_t** e) { return libpff_record_entry_get_multi_value(entry, &raw, e); },
      true);
  std::vector<std::string> texts;
  if (found == 0) {
    return texts;
  }
  const MultiValueHandle values(raw);
  int count = 0;
  Check(kDamaged, what, [&](libpff_error_t** e) {
    return libpff_multi_value_get_number_of_values(values.get(), &count, e);
  });
  for (int i = 0; i < count; ++i) {
    size_t size = 0;
    Check(kDamaged, what, [&](libpff_error_t** e) {
      return libpff_multi_value_get_value_utf8_string_size(values.get(), i, &size, e);
    });
    std::string text(size, '\0');
    if (size > 0) {
      Check(kDamaged, what, [&](libpff_error_t** e) {
        return libpff_multi_value_get_value_utf8_string(
            values.get(), i, reinterpret_cast<std::uint8_t*>(text.data()), size, e);
      });
    }
    text.resize(std::strlen(text.c_str()));
    texts.push_back(std::move(text));
  }
  return texts;
}

// Fills set and either number or name from the map entry. When the entry has no map entry, set
// stays empty and ReadProperties drops the property.
void ReadName(libpff_record_entry_t* entry, Property& property, const std::string& what) {
  libpff_name_to_id_map_entry_t* map = nullptr;
  const int found = Check(
      kDamaged, what,
      [&](libpff_error_t** e) {
        return libpff_record_entry_get_name_to_id_map_entry(entry, &map, e);
      },
      true);
  if (found == 0 || map == nullptr) {
    return;
  }
  Guid set{};
  Check(kDamaged, what, [&](libpff_error_t** e) {
    return libpff_name_to_id_map_entry_get_guid(map, set.data(), set.size(), e);
  });
  std::uint8_t type = 0;
  Check(kDamaged, what,
        [&](libpff_error_t** e) { return libpff_name_to_id_map_entry_get_type(map, &type, e); });
  // Numeric entries fill number and leave name empty; string entries do the reverse. The two Named
  // lookups rely on this to tell the kinds apart.
  if (type == LIBPFF_NAME_TO_ID_MAP_ENTRY_TYPE_NUMERIC) {
    Check(kDamaged, what, [&](libpff_error_t** e) {
      return libpff_name_to_id_map_entry_get_number(map, &property.number, e);
    });
  } else {
    size_t size = 0;
    Check(kDamaged, what, [&](libpff_error_t** e) {
      return libpff_name_to_id_map_entry_get_utf8_string_size(map, &size, e);
    });
    std::string name(size, '\0');
    if (size > 0) {
      Check(kDamaged, what, [&](libpff_error_t** e) {
        return libpff_name_to_id_map_entry_get_utf8_string(
            map, reinterpret_cast<std::uint8_t*>(name.data()), size, e);
      });
    }
    name.resize(std::strlen(name.c_str()));
    property.name = std::move(name);
  }
  property.set = set;
}

}  // namespace

// Reads hex pairs and skips dashes, stopping after 16 bytes or when fewer than two characters
// remain. For "00062004-..." the first four bytes 00 06 20 04 are returned as 04 20 06 00.
Guid GuidFromText(std::string_view text) {
  std::array<std::uint8_t, 16> plain{};
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < text.size() && n < plain.size();) {
    if (text[i] == '-') {
      ++i;
      continue;
    }
    plain[n++] = static_cast<std::uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
    i += 2;
  }
  // Data1 (4 bytes), Data2 and Data3 (2 bytes each) are stored little-endian.
  return {plain[3], plain[2], plain[1],  plain[0],  plain[5],  plain[4],  plain[7],  plain[6],
          plain[8], plain[9], plain[10], plain[11], plain[12], plain[13], plain[14], plain[15]};
}

const Guid PSETID_Address = GuidFromText("00062004-0000-0000-C000-000000000046");
const Guid PSETID_Appointment = GuidFromText("00062002-0000-0000-C000-000000000046");
const Guid PSETID_Task = GuidFromText("00062003-0000-0000-C000-000000000046");
const Guid PSETID_Common = GuidFromText("00062008-0000-0000-C000-000000000046");
const Guid PS_PUBLIC_STRINGS = GuidFromText("00020329-0000-0000-C000-000000000046");

const Property* PropertyBag::Tagged(std::uint32_t id) const {
  for (const Property& p : properties_) {
    // A named property can share an id with a tagged one, so only entries without a set match; if
    // an id repeats, the first match wins.
    if (!p.set && p.id == id) {
      return &p;
    }
  }
  return nullptr;
}

const Property* PropertyBag::Named(const Guid& set, std::uint32_t number) const {
  for (const Property& p : properties_) {
    // name.empty() keeps a string-named property, whose number stays 0, from matching a lookup by
    // number 0.
    if (p.set && *p.set == set && p.name.empty() && p.number == number) {
      return &p;
    }
  }
  return nullptr;
}

const Property* PropertyBag::Named(const Guid& set, std::string_view name) const {
  for (const Property& p : properties_) {
    if (p.set && *p.set == set && !p.name.empty() && p.name == name) {
      return &p;
    }
  }
  return nullptr;
}

std::optional<std::int64_t> IntegerValue(const Property* property) {
  if (property == nullptr) {
    return std::nullopt;
  }
  std::size_t width = 0;
  switch (property->type) {
    case kTypeInt16:
      width = 2;
      break;
    case kTypeInt32:
      width = 4;
      break;
    case kTypeBool:
      width = 1;
      break;
    case kTypeInt64:
    case kTypeTime:
      width = 8;
      break;
    default:
      return std::nullopt;
  }
  // Only the first width bytes are read; a longer value is accepted and its extra bytes are
  // ignored.
  if (property->bytes.size() < width) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(property->bytes[i])) << (8 * i);
  }
  // Sign-extend the narrow types.
  if (width < 8 && property->type != kTypeBool) {
    // For an Int16 stored as FF FF, value is 0xFFFF and sign is 0x8000. (0xFFFF ^ 0x8000) - 0x8000
    // wraps to all ones, which is -1. Bool is left unsigned, so a stored 1 stays 1.
    const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
    value = (value ^ sign) - sign;
  }
  return static_cast<std::int64_t>(value);
}

std::optional<double> DoubleValue(const Property* property) {
  if (property == nullptr || property->type != kTypeDouble || property->bytes.size() < 8) {
    return std::nullopt;
  }
  double value = 0;
  // The eight bytes are copied as the machine's own double, with no byte swapping.
  std::memcpy(&value, property->bytes.data(), sizeof value);
  return value;
}

std::optional<std::int64_t> FileTimeValue(const Property* property) {
  if (property == nullptr || property->type != kTypeTime) {
    return std::nullopt;
  }
  // Checking for kTypeTime keeps a plain Int64 from being read as a time; the 8-byte read itself
  // is shared with IntegerValue.
  return IntegerValue(property);
}

PropertyBag ReadProperties(libpff_item_t* item, const std::string& what) {
  PropertyBag bag;
  int sets = 0;
  Check(kDamaged, "Cannot read the properties of " + what,
        [&](libpff_error_t** e) { return libpff_item_get_number_of_record_sets(item, &sets, e); });
  // An item with no record set yields an empty bag, not an error; when there are sets, only set 0
  // is read.
  if (sets < 1) {
    return bag;
  }
  libpff_record_set_t* rawSet = nullptr;
  Check(kDamaged, "Cannot read the properties of " + what, [&](libpff_error_t** e) {
    return libpff_item_get_record_set_by_index(item, 0, &rawSet, e);
  });
  const RecordSetHandle set(rawSet);
  int entries = 0;
  Check(kDamaged, "Cannot read the properties of " + what, [&](libpff_error_t** e) {
    return libpff_record_set_get_number_of_entries(set.get(), &entries, e);
  });
  for (int i = 0; i < entries; ++i) {
    const std::string entryWhat = "Cannot read property " + std::to_string(i + 1) + " of " + what;
    libpff_record_entry_t* rawEntry = nullptr;
    Check(kDamaged, entryWhat, [&](libpff_error_t** e) {
      return libpff_record_set_get_entry_by_index(set.get(), i, &rawEntry, e);
    });
    const RecordEntryHandle entry(rawEntry);
    Property property;
    Check(kDamaged, entryWhat, [&](libpff_error_t** e) {
      return libpff_record_entry_get_entry_type(entry.get(), &property.id, e);
    });
    Check(kDamaged, entryWhat, [&](libpff_error_t** e) {
      return libpff_record_entry_get_value_type(entry.get(), &property.type, e);
    });
    // Ids from 0x8000 up are named, and their meaning comes from the map, not from the id.
    if (property.id >= 0x8000) {
      ReadName(entry.get(), property, entryWhat);
      if (!property.set) {
        continue;  // a named id the file's map does not explain: nobody can tell what it is
      }
    }
    if (property.type == kTypeString8 || property.type == kTypeUnicode) {
      property.bytes = Utf8Text(entry.get(), entryWhat);
    } else if (property.type == kTypeMultiString8 || property.type == kTypeMultiUnicode) {
      property.texts = Utf8Texts(entry.get(), entryWhat);
    } else {
      size_t size = 0;
      Check(kDamaged, entryWhat, [&](libpff_error_t** e) {
        return libpff_record_entry_get_data_size(entry.get(), &size, e);
      });
      // The value is sized first, then filled; a zero size leaves bytes empty and skips the second
      // call.
      property.bytes.assign(size, '\0');
      if (size > 0) {
        Check(kDamaged, entryWhat, [&](libpff_error_t** e) {
          return libpff_record_entry_get_data(
              entry.get(), reinterpret_cast<std::uint8_t*>(property.bytes.data()), size, e);
        });
      }
    }
    bag.Add(std::move(property));
  }
  return bag;
}

}  // namespace ravlen::data_files
