// Items of a data file as Outlook's item objects: contacts, distribution lists, appointments
// (with their recurrence pattern and its exceptions) and tasks, with their attachments.
#include "sources/data_files/item_objects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sources/data_files/item_parts.h"
#include "sources/data_files/object_base.h"
#include "sources/data_files/outlook_property_map.h"

namespace ravlen::data_files {

namespace {

constexpr std::int64_t kMsPerMinute = 60000;
// One day is 86,400,000 ms; dates here are OleDate values handled in milliseconds, so day
// arithmetic divides by this constant.
constexpr std::int64_t kMsPerDay = 24 * 60 * kMsPerMinute;

Variant DateValue(const OleDate& date) {
  return Variant(date);
}

// Narrows to 32 bits by saturating rather than wrapping: 3,000,000,000 becomes 2,147,483,647, and
// anything below the minimum becomes the minimum.
std::int32_t Clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A subject may start with the prefix marker 0x01 and the prefix's length.
std::string SubjectText(const Property* p) {
  if (p == nullptr) {
    return {};
  }
  std::string text = p->bytes;
  // Only the marker and the length character are dropped; the prefix text itself stays, so "\x01",
  // one length character and "RE: Hi" give "RE: Hi". A lone "\x01" is kept, since two characters
  // are needed.
  if (text.size() >= 2 && text[0] == '\x01') {
    text.erase(0, 2);
  }
  return text;
}

// A multi-valued property is joined in order, with no separator before the first value. A
// single-valued one is returned as its bytes; a missing one gives an empty string.
std::string Joined(const Property* p, std::string_view separator) {
  if (p == nullptr) {
    return {};
  }
  if (p->texts.empty()) {
    return p->bytes;
  }
  std::string text;
  for (const std::string& t : p->texts) {
    if (!text.empty()) {
      text += separator;
    }
    text += t;
  }
  return text;
}

// The descriptor carries only the appointment property set and the numeric id; its kind is fixed
// at Text whatever the property holds.
const Property* NamedIn(const PropertyBag& bag, std::uint32_t id) {
  return Lookup(bag, MappedProperty{{}, &PSETID_Appointment, id, {}, ValueKind::Text});
}

// The zones stored with a message, most trusted first: the struct, then the definitions of the
// series, of the start and of the end. Outlook 2007 and later keep only the definitions on a
// single appointment.
std::vector<ZoneRule> StoredZones(const PropertyBag& own, const PropertyBag* series) {
  std::vector<ZoneRule> zones;
  // Each definition is taken from the message itself when present, otherwise from the series. A
  // property that is missing, not binary, or fails to parse adds nothing, so the result may be
  // empty or hold up to four rules in the order of the calls below.
  const auto add = [&](std::uint32_t id, auto parse) {
    const Property* p = NamedIn(own, id);
    if (p == nullptr && series != nullptr) {
      p = NamedIn(*series, id);
    }
    if (p != nullptr && p->type == kTypeBinary) {
      if (const std::optional<ZoneRule> zone = parse(p->bytes)) {
        zones.push_back(*zone);
      }
    }
  };
  add(lid::kTimeZoneStruct, ParseTimeZoneStruct);
  add(lid::kTimeZoneDefinitionRecur, ParseTimeZoneDefinition);
  add(lid::kTimeZoneDefinitionStartDisplay, ParseTimeZoneDefinition);
  add(lid::kTimeZoneDefinitionEndDisplay, ParseTimeZoneDefinition);
  return zones;
}

std::int64_t DayOf(const OleDate& date) {
  const std::int64_t ms = date.Milliseconds();
  // Floor division, so instants before the epoch fall on the earlier day: -1 ms gives day -1, not
  // day 0.
  return ms / kMsPerDay - ((ms % kMsPerDay) < 0 ? 1 : 0);
}

OleDate ShiftedByDays(const OleDate& date, std::int64_t days) {
  return OleDate::FromMilliseconds(date.Milliseconds() + days * kMsPerDay);
}

// How a series' dates are served. Its start follows the machine's zone, while its pattern, its
// deleted and its original dates are stored in the series' own zone; read far enough east or
// west, the start falls on another day. A daily or weekly pattern then moves with it by whole
// days; a monthly or yearly one cannot (the 31st, the last Friday), so such a series is served
// in its own zone as a whole.
struct SeriesPlacement {
  // Whole days added to every date the pattern serves when the machine's day differs from the
  // series' day.
  std::int64_t dayShift = 0;
  std::optional<ZoneRule> ownZone;  // set: every date of the series in this zone
};

// Nothing moves unless the series has a pattern blob that parses, a real start, and SubType 0 (not
// all-day); any other case returns a zero shift and no zone.
SeriesPlacement PlaceSeries(const Message& series) {
  const Property* blob = NamedIn(series.properties, lid::kAppointmentRecur);
  const auto start = FileTimeValue(NamedIn(series.properties, lid::kStartWhole));
  if (blob == nullptr || !start || IsNoDateFileTime(*start) ||
      IntegerValue(NamedIn(series.properties, lid::kSubType)).value_or(0) != 0) {
    return {};  // an all-day series keeps its own dates already
  }
  AppointmentRecurrenceBlob parsed;
  try {
    parsed = ParseAppointmentRecurrence(blob->bytes);
  } catch (const RecurrenceBlobError&) {
    return {};  // reported when the pattern is asked for
  }
  const std::int64_t utc = UtcMillisecondsFromFileTime(*start);
  const std::vector<ZoneRule> zones = StoredZones(series.properties, nullptr);
  std::optional<ZoneRule> zone;
  if (!zones.empty()) {
    zone = zones.front();
  } else {
    // No zone stored: the pattern's first start says how far its zone is from UTC.
    const std::int64_t own =
        DateFromBlobMinutes(parsed.pattern.startDate + parsed.startTimeOffset).Milliseconds();
    // 14 hours covers every UTC offset in use; a larger gap means the pattern start and the stored
    // start do not describe one instant, and nothing is moved.
    if (std::llabs(own - utc) > 14 * 60 * kMsPerMinute) {
      return {};
    }
    zone = ZoneRule{};
    // The bias is UTC minus local, in minutes: a pattern start of 09:00 with a UTC start of 14:00
    // gives 300.
    zone->bias = static_cast<std::int32_t>((utc - own) / kMsPerMinute);
  }
  // Example: a start at 23:00 UTC, read on a machine at UTC+2 (01:00 the next day), with a series
  // zone of UTC-5 (18:00) gives a shift of 1.
  const std::int64_t shift = DayOf(MachineLocalTime(utc)) - DayOf(zone->ToLocal(utc));
  if (shift == 0) {
    return {};
  }
  const std::int32_t type = ToOutlookRecurrence(parsed.pattern).recurrenceType;
  // Types 0 and 1 are Outlook's daily and weekly recurrence; any other type keeps a zero shift and
  // serves every date of the series in its own zone instead.
  if (type == 0 || type == 1) {
    return {shift, std::nullopt};
  }
  return {0, zone};
}

class ItemObject : public FileObject {
 public:
  explicit ItemObject(ItemSource source)
      : source_(std::move(source)),
        class_(ClassOfMessage(source_.series ? source_.series->messageClass
                                             : source_.message->messageClass)) {}

 protected:
  enum {
    kSubject = 1,
    kEntryID,
    kAttachments,
    kStart,
    kEnd,
    kMeetingStatus,
    kIsRecurring,
    kGetRecurrencePattern,
    kBirthday,
    kClass,
    kMapped = 1000,
  };

  // Common members are matched before class-specific ones, and those before the property map, so a
  // mapped property named like a built-in member is never reached.
  std::optional<int> Find(std::string_view name) override {
    if (auto common = FindIn(name, {{"Subject", kSubject},
                                    {"EntryID", kEntryID},
                                    {"Attachments", kAttachments},
                                    {"Class", kClass}})) {
      return common;
    }
    std::optional<int> own;
    switch (class_) {
      case ItemClass::Contact:
        own = FindIn(name, {{"Birthday", kBirthday}});
        break;
      case ItemClass::Appointment:
        own = FindIn(name, {{"Start", kStart},
                            {"End", kEnd},
                            {"MeetingStatus", kMeetingStatus},
                            {"IsRecurring", kIsRecurring},
                            {"GetRecurrencePattern", kGetRecurrencePattern}});
        break;
      case ItemClass::Task:
        own = FindIn(
            name, {{"IsRecurring", kIsRecurring}, {"GetRecurrencePattern", kGetRecurrencePattern}});
        break;
      default:
        break;
    }
    if (own) {
      return own;
    }
    const std::optional<MappedProperty> mapped = FindMappedProperty(class_, name);
    if (!mapped) {
      return std::nullopt;
    }
    // mapped_ only grows: a name already found reuses its id, so Call can index mapped_ by the
    // member minus kMapped. Example: the first mapped name gets 1000 and the next distinct one
    // 1001.
    for (std::size_t i = 0; i < mapped_.size(); ++i) {
      if (mapped_[i].name == mapped->name) {
        return kMapped + static_cast<int>(i);
      }
    }
    mapped_.push_back(*mapped);
    return kMapped + static_cast<int>(mapped_.size() - 1);
  }

  Variant Call(int member, const std::vector<Variant>& args) override {
    if (member == kAttachments) {
      return IndexedMember(Attachments(), args);
    }
    // Only Attachments accepts an index; every other member rejects arguments before its value is
    // computed.
    ExpectArguments(args, 0, 0);
    switch (member) {
      case kSubject:
        return Variant(Subject());
      case kEntryID:
        // A changed occurrence answers its series' EntryID.
        return Variant(
            source_.file->EntryId(source_.series ? source_.series->id : source_.message->id));
      case kStart:
        return Variant(AppointmentTime(lid::kStartWhole));
      case kEnd:
        return Variant(AppointmentTime(lid::kEndWhole));
      case kMeetingStatus:
        return Variant(MeetingStatus());
      case kIsRecurring:
        return Variant(IsRecurring());
      case kGetRecurrencePattern:
        return Variant(RecurrencePattern());
      case kBirthday:
        return Variant(Birthday());
      case kClass:
        return Variant(ObjectClass());
      default:
        // at() throws for an id this object never handed out.
        return MappedValue(mapped_.at(static_cast<std::size_t>(member - kMapped)));
    }
  }

 private:
  // The message's own property, else the series' for a changed occurrence.
  const Property* Stored(const MappedProperty& p) const {
    if (const Property* own = Lookup(source_.message->properties, p)) {
      return own;
    }
    return source_.series ? Lookup(source_.series->properties, p) : nullptr;
  }
  const Property* Named(const Guid& set, std::uint32_t id) const {
    return Stored(MappedProperty{{}, &set, id, {}, ValueKind::Text});
  }

  std::vector<ZoneRule> Zones() const {
    return StoredZones(source_.message->properties,
                       source_.series ? &source_.series->properties : nullptr);
  }
  // The most trusted stored zone, or none when no rule could be read.
  std::optional<ZoneRule> Zone() const {
    const std::vector<ZoneRule> zones = Zones();
    return zones.empty() ? std::nullopt : std::optional<ZoneRule>(zones.front());
  }

  // The series this item belongs to (itself, for a series) decides where its dates are served.
  const SeriesPlacement& Placement() const {
    // Computed once per object and cached in the mutable placement_; items of other classes never
    // move. An occurrence takes the placement of its series, so all occurrences of one series move
    // alike.
    if (!placement_) {
      placement_ = class_ == ItemClass::Appointment
                       ? PlaceSeries(source_.series ? *source_.series : *source_.message)
                       : SeriesPlacement{};
    }
    return *placement_;
  }

  // An all-day item begins at midnight in its own zone: the first stored zone that says so, else
  // the midnight nearest to the stored instant.
  OleDate AllDayTime(std::int64_t utc) const {
    // A zone qualifies when the instant converts to exactly 00:00:00.000 there, and the first such
    // zone in trust order wins; for example, 05:00 UTC is midnight in a zone whose bias is 300.
    for (const ZoneRule& zone : Zones()) {
      const OleDate local = zone.ToLocal(utc);
      if (local.Milliseconds() - DayOf(local) * kMsPerDay == 0) {
        return local;
      }
    }
    return AllDayDateFromUtc(utc);
  }

  bool AllDay() const {
    // An occurrence takes AllDay from its exception blob only when its own message stores no
    // SubType. Otherwise the message's SubType, or the series' for an occurrence, decides, and a
    // missing one means not all-day.
    if (source_.exception && source_.exception->subType &&
        !Lookup(source_.message->properties,
                MappedProperty{{}, &PSETID_Appointment, lid::kSubType, {}, ValueKind::Bool})) {
      return *source_.exception->subType != 0;
    }
    return IntegerValue(Named(PSETID_Appointment, lid::kSubType)).value_or(0) != 0;
  }

  Variant MappedValue(const MappedProperty& p) const {
    // A changed occurrence's own overrides, where its message does not store them.
    if (source_.exception && Lookup(source_.message->properties, p) == nullptr) {
      const ExceptionInfoBlob& e = *source_.exception;
      if (p.name == "Location" && e.location) {
        return Variant(*e.location);
      }
      if (p.name == "BusyStatus" && e.busyStatus) {
        return Variant(Clamp32(*e.busyStatus));
      }
      if (p.name == "ReminderSet" && e.reminderSet) {
        return Variant(*e.reminderSet != 0);
      }
      if (p.name == "ReminderMinutesBeforeStart" && e.reminderDelta) {
        return Variant(Clamp32(*e.reminderDelta));
      }
      if (p.name == "AllDayEvent" && e.subType) {
        return Variant(*e.subType != 0);
      }
    }
    const Property* stored = Stored(p);
    switch (p.kind) {
      // Text serves the bytes of a single value and joins a multi-valued one with commas; a
      // missing property gives an empty string.
      case ValueKind::Text:
        return Variant(stored != nullptr
                           ? (stored->texts.empty() ? stored->bytes : Joined(stored, ", "))
                           : std::string());
      case ValueKind::JoinedText:
        return Variant(Joined(stored, "; "));
      case ValueKind::Categories:
        return Variant(Joined(stored, ", "));
      case ValueKind::Integer:
        return Variant(Clamp32(IntegerValue(stored).value_or(0)));
      case ValueKind::Bool:
        return Variant(IntegerValue(stored).value_or(0) != 0);
      // The stored value is a fraction: 0.456 gives 46, values outside 0..1 clamp to 0 or 100, and
      // NaN or infinity give 0.
      case ValueKind::Percent: {
        const double fraction = DoubleValue(stored).value_or(0.0);
        return Variant(std::isfinite(fraction) ? Clamp32(static_cast<std::int64_t>(std::llround(
                                                     std::clamp(fraction, 0.0, 1.0) * 100)))
                                               : 0);
      }
      // Time converts the stored UTC instant to the machine's zone, whereas LocalDate takes the
      // stored value as already local and only reinterprets its milliseconds; both serve NoDate
      // when the value is missing or is the no-date marker.
      case ValueKind::Time: {
        const auto ft = FileTimeValue(stored);
        return ft && !IsNoDateFileTime(*ft)
                   ? DateValue(MachineLocalTime(UtcMillisecondsFromFileTime(*ft)))
                   : DateValue(NoDate());
      }
      case ValueKind::LocalDate: {
        const auto ft = FileTimeValue(stored);
        return ft && !IsNoDateFileTime(*ft)
                   ? DateValue(OleDate::FromMilliseconds(UtcMillisecondsFromFileTime(*ft)))
                   : DateValue(NoDate());
      }
    }
    return Variant();
  }

  std::string Subject() const {
    // The order tried: the exception's override when the occurrence's message has no subject, then
    // the message's own subject, the series', and for contacts and lists the display name. The
    // prefix marker is stripped in every case.
    if (source_.exception && source_.exception->subject &&
        source_.message->properties.Tagged(tag::kSubject) == nullptr) {
      return *source_.exception->subject;
    }
    const Property* own = source_.message->properties.Tagged(tag::kSubject);
    if (own == nullptr && source_.series) {
      own = source_.series->properties.Tagged(tag::kSubject);
    }
    if (own == nullptr && (class_ == ItemClass::Contact || class_ == ItemClass::DistList)) {
      own = source_.message->properties.Tagged(tag::kDisplayName);
    }
    return SubjectText(own);
  }

  OleDate AppointmentTime(std::uint32_t id) const {
    const bool allDay = AllDay();
    const std::optional<ZoneRule>& ownZone = Placement().ownZone;
    // Start and End are read only from this message, not the series, so an occurrence without a
    // stored message of its own falls through to the exception's times below.
    const auto ft =
        FileTimeValue(Lookup(source_.message->properties,
                             MappedProperty{{}, &PSETID_Appointment, id, {}, ValueKind::Time}));
    if (ft && !IsNoDateFileTime(*ft)) {
      const std::int64_t utc = UtcMillisecondsFromFileTime(*ft);
      // An all-day item keeps the dates the person saw, in the zone it was made in.
      if (allDay) {
        return AllDayTime(utc);
      }
      // An own-zone series is shown in its zone as a whole, otherwise in the machine's zone; the
      // day shift applies only to pattern dates, not here.
      return ownZone ? ownZone->ToLocal(utc) : MachineLocalTime(utc);
    }
    if (source_.exception) {
      // Exception times are local minutes in the series' zone. They are converted to machine time
      // only when a zone is known and neither all-day nor own-zone placement keeps them local.
      const OleDate local =
          DateFromBlobMinutes(id == lid::kStartWhole ? source_.exception->startDateTime
                                                     : source_.exception->endDateTime);
      const std::optional<ZoneRule> zone = Zone();
      if (allDay || ownZone || !zone) {
        return local;
      }
      return MachineLocalTime(zone->ToUtc(local));
    }
    // A series or plain item with no stored time serves the no-date value.
    return NoDate();
  }

  // Outlook's OlObjectClass: contact, distribution list, appointment, task; anything else is
  // served as a mail item.
  std::int32_t ObjectClass() const {
    switch (class_) {
      case ItemClass::Contact:
        return 40;
      case ItemClass::DistList:
        return 69;
      case ItemClass::Appointment:
        return 26;
      case ItemClass::Task:
        return 48;
      case ItemClass::Other:
        break;
    }
    return 43;
  }

  std::int32_t MeetingStatus() const {
    const std::int64_t flags =
        IntegerValue(Named(PSETID_Appointment, lid::kStateFlags)).value_or(0);
    // Bit 0 marks a meeting; the low three bits are then served as they stand, so 0x3 gives 3 and
    // 0x9 gives 1.
    if ((flags & 1) == 0) {
      return 0;  // not a meeting
    }
    return static_cast<std::int32_t>(flags & 7);
  }

  const Property* RecurrenceBlob() const {
    if (class_ == ItemClass::Task) {
      return Lookup(source_.message->properties,
                    MappedProperty{{}, &PSETID_Task, lid::kTaskRecurrence, {}, ValueKind::Text});
    }
    return Lookup(
        source_.message->properties,
        MappedProperty{{}, &PSETID_Appointment, lid::kAppointmentRecur, {}, ValueKind::Text});
  }

  bool IsRecurring() const {
    if (source_.series) {
      return false;  // a changed occurrence stands for itself
    }
    // A task needs both the recurring flag and a blob. An appointment needs the blob, and a
    // missing Recurring flag counts as set (value_or(1)), so only an explicit zero turns it off.
    if (class_ == ItemClass::Task) {
      return IntegerValue(Named(PSETID_Task, lid::kTaskFRecurring)).value_or(0) != 0 &&
             RecurrenceBlob() != nullptr;
    }
    return RecurrenceBlob() != nullptr &&
           (IntegerValue(Named(PSETID_Appointment, lid::kRecurring)).value_or(1) != 0);
  }

  OleDate Birthday() const {
    const auto local = FileTimeValue(Named(PSETID_Address, lid::kBirthdayLocal));
    if (local && !IsNoDateFileTime(*local)) {
      const std::int64_t ms = UtcMillisecondsFromFileTime(*local);
      // Rounds down to midnight with a modulo that stays non-negative: 1 ms before the epoch gives
      // the previous day's midnight. The local birthday is taken as already local; the UTC one
      // below is first converted to machine time.
      return OleDate::FromMilliseconds(ms - ((ms % kMsPerDay) + kMsPerDay) % kMsPerDay);
    }
    const auto utc = FileTimeValue(source_.message->properties.Tagged(tag::kBirthday));
    if (utc && !IsNoDateFileTime(*utc)) {
      const std::int64_t ms = MachineLocalTime(UtcMillisecondsFromFileTime(*utc)).Milliseconds();
      return OleDate::FromMilliseconds(ms - ((ms % kMsPerDay) + kMsPerDay) % kMsPerDay);
    }
    return NoDate();
  }

  Variant Attachments() const {
    auto file = source_.file;
    auto message = source_.message;
    // Each attachment object is made on demand from the message held by the lambda, so the
    // collection keeps that message alive.
    return Variant(std::make_shared<FileCollection>(
        static_cast<std::int32_t>(message->attachments.size()), [file, message](std::int32_t i) {
          return Variant(
              MakeAttachment(file, message->id, message->attachments[static_cast<std::size_t>(i)]));
        }));
  }

  AutomationObjectPtr RecurrencePattern() const;

  ItemSource source_;
  ItemClass class_;
  std::vector<MappedProperty> mapped_;
  mutable std::optional<SeriesPlacement> placement_;
};

// The embedded message that holds the changed occurrence first meant to start at original
// (the series' local time): by its replace time, which the file gives in UTC.
std::shared_ptr<const Message> FindOccurrenceMessage(const Message& series, const OleDate& original,
                                                     const std::optional<ZoneRule>& zone,
                                                     std::vector<bool>& used) {
  // Picks the unused embedded attachment whose replace time is nearest to wanted and at most
  // tolerance away; on equal distance the earlier attachment stays. The winner is marked in used,
  // so one attachment is never matched to two exceptions.
  const std::int64_t wanted = zone ? zone->ToUtc(original) : original.Milliseconds();
  // Without a zone the local time is off by at most a day from UTC.
  const std::int64_t tolerance = zone ? kMsPerMinute : kMsPerDay;
  std::shared_ptr<const Message> best;
  std::size_t bestIndex = 0;
  std::int64_t bestDistance = tolerance + 1;
  for (std::size_t i = 0; i < series.attachments.size(); ++i) {
    const Attachment& a = series.attachments[i];
    if (!a.embedded || used[i]) {
      continue;
    }
    // The replace time is read from the embedded message first, then from the attachment's own
    // tag; an attachment with neither is skipped.
    auto replace = FileTimeValue(Lookup(
        a.embedded->properties,
        MappedProperty{{}, &PSETID_Appointment, lid::kExceptionReplaceTime, {}, ValueKind::Time}));
    if (!replace) {
      replace = FileTimeValue(a.properties.Tagged(tag::kExceptionReplaceTime));
    }
    if (!replace) {
      continue;
    }
    const std::int64_t distance = std::llabs(UtcMillisecondsFromFileTime(*replace) - wanted);
    if (distance < bestDistance) {
      best = a.embedded;
      bestIndex = i;
      bestDistance = distance;
    }
  }
  if (best) {
    used[bestIndex] = true;
  }
  return best;
}

AutomationObjectPtr ItemObject::RecurrencePattern() const {
  const Property* blob = RecurrenceBlob();
  // Occurrences and items without a blob throw, naming the item by its description.
  if (blob == nullptr || source_.series) {
    throw EOleException("The " + source_.description + " does not recur.");
  }
  try {
    // A task pattern is served with no exception entries.
    if (class_ == ItemClass::Task) {
      return MakeRecurrencePattern(ToOutlookRecurrence(ParseRecurrencePattern(blob->bytes)),
                                   std::vector<ExceptionEntry>{});
    }
    const AppointmentRecurrenceBlob parsed = ParseAppointmentRecurrence(blob->bytes);
    const std::optional<ZoneRule> zone = Zone();
    std::vector<ExceptionEntry> entries;
    std::vector<bool> used(source_.message->attachments.size(), false);
    // Each exception in the blob becomes one entry whose item is an occurrence ItemObject, with
    // the series as the fallback for everything the exception and its message do not store.
    for (const ExceptionInfoBlob& info : parsed.exceptions) {
      ExceptionEntry entry;
      entry.originalDate = DateFromBlobMinutes(info.originalStartDate);
      ItemSource occurrence;
      occurrence.file = source_.file;
      occurrence.series = source_.message;
      occurrence.exception = info;
      occurrence.description = "changed occurrence of the " + source_.description;
      occurrence.message = FindOccurrenceMessage(*source_.message, entry.originalDate, zone, used);
      if (!occurrence.message) {
        // Not stored on its own: everything it does not override comes from the series.
        occurrence.message = std::make_shared<const Message>();
      }
      entry.item = std::make_shared<ItemObject>(std::move(occurrence));
      entries.push_back(std::move(entry));
    }
    // Original dates are shifted only after matching, because FindOccurrenceMessage compares the
    // unshifted local times against the stored replace times.
    const std::int64_t shift = Placement().dayShift;
    for (ExceptionEntry& entry : entries) {
      entry.originalDate = ShiftedByDays(entry.originalDate, shift);
    }
    // A deleted date that also has an exception is that changed occurrence's original slot and is
    // already listed, compared by whole day. Only a plain deletion adds an entry of its own, with
    // no item, at the day plus the series' start offset.
    for (const std::uint32_t day : parsed.pattern.deletedInstanceDates) {
      const OleDate date = DateFromBlobMinutes(day);
      const bool changed = std::any_of(
          parsed.exceptions.begin(), parsed.exceptions.end(), [&](const ExceptionInfoBlob& e) {
            return DateFromBlobMinutes(e.originalStartDate).Milliseconds() / kMsPerDay ==
                   date.Milliseconds() / kMsPerDay;
          });
      if (!changed) {
        entries.push_back({ShiftedByDays(DateFromBlobMinutes(day + parsed.startTimeOffset), shift),
                           true, nullptr});
      }
    }
    // stable_sort keeps the blob's order for entries on the same instant, so exceptions stay ahead
    // of the deletions appended after them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ExceptionEntry& a, const ExceptionEntry& b) {
                       return a.originalDate < b.originalDate;
                     });
    OutlookRecurrence pattern = ToOutlookRecurrence(parsed.pattern);
    if (shift != 0) {
      // Rotates the 7-bit weekday mask by the shift, wrapping Saturday back to Sunday: a shift of
      // 1 turns Monday (0x02) into Tuesday (0x04) and Saturday (0x40) into Sunday (0x01); a shift
      // of -1 counts as 6.
      const auto days = static_cast<int>(((shift % 7) + 7) % 7);
      const auto mask = static_cast<std::uint32_t>(pattern.dayOfWeekMask) & 0x7F;
      pattern.dayOfWeekMask =
          static_cast<std::int32_t>(((mask << days) | (mask >> (7 - days))) & 0x7F);
      pattern.patternStartDate = ShiftedByDays(pattern.patternStartDate, shift);
      // The end date is shifted only when the pattern has one.
      if (!pattern.noEndDate) {
        pattern.patternEndDate = ShiftedByDays(pattern.patternEndDate, shift);
      }
    }
    return MakeRecurrencePattern(pattern, std::move(entries));
  } catch (const RecurrenceBlobError& error) {
    throw EOleException("The recurrence of the " + source_.description +
                        " cannot be read: " + error.what() + ".");
  }
}

}  // namespace

// The object decides its class from the source at construction; its placement is computed on the
// first date request.
AutomationObjectPtr MakeItem(ItemSource source) {
  return std::make_shared<ItemObject>(std::move(source));
}

}  // namespace ravlen::data_files
