/*
 * Writes a reproducible sample mailbox as JSON. WriteMailbox opens the store and streams the
 * folders through JsonStream, and WriteContact, WriteAppointment or WriteTask builds each item
 * from its folder's own Random. Every random value comes from Random, so the order of draws
 * decides every later value. That order includes draws skipped by short-circuit conditions, and
 * reordering or adding a draw changes all following items of that folder. An appointment may
 * become a series: PlanSeries picks a SeriesPlan, tests days with IsOccurrence and hands the
 * chosen exceptions to WritePattern. Dates are written as text from DateText, or as kNoDate where
 * none is set.
 */
#include "generator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "json_stream.h"
#include "reader/contact_item.h"

namespace ravlen::generator {
namespace {

// Sample values for the generated items; several hold quotes, backslashes, a tab, an equals sign
// or non-ASCII letters, which JsonStream::WriteQuoted escapes or copies byte by byte.
constexpr std::array kFirstNames = {"Erika",  "Jürgen", "Özlem", "Thomas",  "Anke",    "Lisa",
                                    "Stefan", "Ursula", "Hans",  "Fatma",   "Jens",    "Marie",
                                    "Grete",  "Sabine", "Peter", "Claudia", "Michael", "Bärbel",
                                    "Tobias", "Yuki",   "Ralf",  "Ingrid",  "Dieter",  "Søren"};
constexpr std::array kLastNames = {"Mustermann", "Weiß",    "Yılmaz",  "Brückner", "Hoffmann",
                                   "Schröder",   "Köhler",  "Groß",    "Bäcker",   "Meier",
                                   "Demir",      "Lefèvre", "Schulz",  "Krämer",   "Neumann",
                                   "Fuchs",      "Wagner",  "Richter", "Tanaka",   "Löwe"};
constexpr std::array kCompanies = {"Beispiel GmbH",
                                   "Müller & Söhne \"Feinkost\"",
                                   "Weiß & Partner Steuerberatung",
                                   "Stadtwerke Musterstadt",
                                   "Autohaus Schäfer KG",
                                   "Neumann \\ Partner Architekten",
                                   "Technische Universität Dresden",
                                   "Bäckerei Bäcker"};
constexpr std::array kCities = {"Köln",    "Düsseldorf", "München", "Frankfurt am Main",
                                "Leipzig", "Lübeck",     "Bremen",  "Straßburg"};
constexpr std::array kStreets = {"Hauptstraße", "Königsallee", "Schillerstraße", "Am Lindenhof",
                                 "Marktplatz",  "Rosenweg",    "Bahnhofstraße",  "Dorfstraße"};
constexpr std::array kSubjects = {"Teambesprechung", "Kundentermin",   "Zahnarzt",
                                  "Stammtisch",      "Projektstatus",  "Schulung \"Datenschutz\"",
                                  "Elternabend",     "Wartung Server", "Budget = Entwurf"};
// The C++ escapes here leave single backslashes and a real tab character in the text; the JSON
// output escapes them again.
constexpr std::array kBodyLines = {
    "Bitte Unterlagen mitbringen.",           "Rückfrage bei Frau Kröger.",
    "Pfad: \\\\fileserver\\projekte\\2026",   "Tagesordnung:\t1. Rückblick",
    "Sagt immer: \"Pünktlich ist zu spät.\"", "Ansprechpartner für Übersetzungen."};

// The engine's raw numbers are mapped by hand: the standard distributions differ between
// standard libraries, and a seed has to give the same mailbox with every compiler.
class Random {
 public:
  // std::mt19937_64 is fully specified by the C++ standard, so a seed gives the same raw sequence
  // with every library.
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // Plain modulo of one raw 64-bit draw; n of zero returns 0 without drawing, so the sequence is
  // left untouched.
  std::uint64_t Below(std::uint64_t n) { return n == 0 ? 0 : engine_() % n; }
  // Inclusive on both ends: Between(1, 3) calls Below(3) and returns 1, 2 or 3; high must not be
  // below low.
  int Between(int low, int high) { return low + static_cast<int>(Below(high - low + 1)); }
  // Keeps the top 53 bits and scales them by 2^-53 to a double in [0, 1), so p of 0 is never true
  // and p of 1 always is; each call consumes one draw whatever p is.
  bool Chance(double p) { return static_cast<double>(engine_() >> 11) * 0x1.0p-53 < p; }
  template <typename Array>
  auto Pick(const Array& values) {
    // Uniform index into any container with size() and operator[]; the element is returned by
    // value, so an array of const char* yields the pointer.
    return values[Below(values.size())];
  }

 private:
  std::mt19937_64 engine_;
};

using Days = std::chrono::sys_days;

// Formats a day plus minutes since midnight, with seconds always zero: 2024-03-05 with minuteOfDay
// 615 gives "2024-03-05 10:15:00". Hours are not carried into the day, so minuteOfDay must stay
// within 0 to 1439.
std::string DateText(Days day, int minuteOfDay) {
  const std::chrono::year_month_day ymd{day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:00", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                minuteOfDay / 60, minuteOfDay % 60);
  return text;
}

// Written in place of a date wherever an item has none: no birthday, an open-ended series, unset
// task dates.
constexpr const char* kNoDate = "4501-01-01 00:00:00";

// Uniform day from 1 January of firstYear to 31 December of lastYear, both included, which is why
// one is added to the day count passed to Below.
Days RandomDay(Random& random, int firstYear, int lastYear) {
  const Days first{std::chrono::year{firstYear} / 1 / 1};
  const Days last{std::chrono::year{lastYear} / 12 / 31};
  return first + std::chrono::days{random.Below((last - first).count() + 1)};
}

// Concatenates "00000000", the kind, the seed as 16 upper-case hex digits and the index as 8: kind
// "C0", seed 1 and index 5 give 00000000C0 followed by 0000000000000001 and 00000005. The same
// seed repeats the same ids.
std::string EntryId(const char* kind, std::uint64_t seed, std::uint32_t index) {
  char text[64];
  std::snprintf(text, sizeof text, "00000000%s%016llX%08X", kind,
                static_cast<unsigned long long>(seed), index);
  return text;
}

// Zero to three sample lines joined with CRLF and no trailing break; zero lines gives an empty
// body.
std::string Body(Random& random) {
  std::string body;
  const int lines = random.Between(0, 3);
  for (int i = 0; i < lines; ++i) {
    if (i > 0) {
      body += "\r\n";
    }
    body += random.Pick(kBodyLines);
  }
  return body;
}

// Standard Base64 with '=' padding: whole three-byte groups go through the loop, and one or two
// leftover bytes are padded with zero bits. Example: the single byte 'M' (0x4D) gives v =
// 0x4D0000, indices 19 and 16, so "TQ==".
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four output characters for each started group of three bytes.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size rather than i < size - 2, so sizes below 3 cannot underflow.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) {
      v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    }
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    // The third character exists only when two bytes were left over; the fourth is always padding
    // here.
    out += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// Streams one contact object. Names are drawn first, then the loop over ContactFieldMap fills the
// known properties. Every other property gets an empty string, so each mapped property is present
// as a member.
void WriteContact(JsonStream& json, Random& random, const GeneratorOptions& options,
                  const std::vector<std::string>& pictures, std::uint32_t index) {
  // Some contacts are only a company, some only a first name, as address books tend to be.
  const int shape = random.Between(0, 19);
  // Shape 0 gives a company-only contact, with hasCompany forced true. Shape 1 gives a first name
  // only, and shapes 2 to 19 a first and a last name.
  const bool hasPerson = shape != 0;
  const bool hasLastName = hasPerson && shape != 1;
  // shape == 0 short-circuits, so the 60% draw is taken only for contacts with a person.
  const bool hasCompany = shape == 0 || random.Chance(0.6);

  const std::string first = hasPerson ? random.Pick(kFirstNames) : "";
  const std::string last = hasLastName ? random.Pick(kLastNames) : "";
  const std::string company = hasCompany ? random.Pick(kCompanies) : "";
  // The subject is the person's name, or the company when there is no person.
  std::string subject = hasPerson ? first + (hasLastName ? " " + last : "") : company;

  json.BeginObject();
  json.Member("Subject", subject);
  json.Member("EntryID", EntryId("C0", options.seed, index));
  // The same properties the reader reads, so every generated contact reads without errors.
  for (const ContactField& field : ContactFieldMap) {
    const std::string_view property = field.property;
    // Entries with an empty property name write no member at all.
    if (property.empty()) {
      continue;
    }
    std::string value;
    if (property == "LastName") {
      value = last;
    } else if (property == "FirstName") {
      value = first;
    } else if (property == "CompanyName") {
      value = company;
    } else if (property == "BusinessAddressStreet" && hasCompany) {
      value = std::string(random.Pick(kStreets)) + " " + std::to_string(random.Between(1, 120));
    } else if (property == "BusinessAddressCity" && hasCompany) {
      value = random.Pick(kCities);
    } else if (property == "BusinessAddressPostalCode" && hasCompany) {
      value = std::to_string(random.Between(10000, 99999));
    } else if (property == "BusinessTelephoneNumber" && hasCompany) {
      value = "0" + std::to_string(random.Between(200, 999)) + " " +
              std::to_string(random.Between(100000, 999999));
    } else if (property == "MobileTelephoneNumber" && random.Chance(0.5)) {
      value = "01" + std::to_string(random.Between(50, 79)) + " " +
              std::to_string(random.Between(1000000, 9999999));
    } else if (property == "Email1Address" && hasPerson) {
      // Made unique by the item index; company-only contacts get an empty address.
      value = "kontakt" + std::to_string(index) + "@example.de";
    }
    json.Member(property, value);
  }
  // Birthdays are midnight dates between 1940 and 2005; the others get kNoDate.
  if (random.Chance(0.6)) {
    json.DateMember("Birthday", DateText(RandomDay(random, 1940, 2005), 0));
  } else {
    json.DateMember("Birthday", kNoDate);
  }
  json.Member("Body", Body(random));
  for (const std::string_view property : ContactNoteProperties) {
    std::string value;
    // About one in twenty note properties is filled: "Spouse" with a first name, the others with a
    // body line.
    if (random.Chance(0.05)) {
      value = property == "Spouse" ? std::string(random.Pick(kFirstNames))
                                   : std::string(random.Pick(kBodyLines));
    }
    json.Member(property, value);
  }
  // With no sample pictures the Chance draw is skipped, so pictureShare then has no effect on
  // later draws.
  const bool hasPicture = !pictures.empty() && random.Chance(options.pictureShare);
  json.Member("HasPicture", hasPicture);
  json.Key("Attachments");
  json.BeginArray();
  if (hasPicture) {
    json.BeginObject();
    json.Member("FileName", "ContactPicture.jpg");
    // The pictures are already Base64 text, encoded once in WriteMailbox and shared by all
    // contacts.
    json.Member("data", pictures[random.Below(pictures.size())]);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

// One appointment before it is written: day, startMinute and minutes give both ends, and the
// integer fields are written out as they stand.
struct Appointment {
  std::string subject;
  Days day;
  int startMinute = 0;  // minute of the day
  int minutes = 60;     // length
  bool allDay = false;
  std::string entryId;
  std::string location;
  std::string body;
  int sensitivity = 0;
  int importance = 1;
  int meetingStatus = 0;
  int busyStatus = 2;
  bool reminderSet = false;
  int reminderMinutes = 15;
};

// Draws every field in a fixed order; the entry id is passed in because it depends on the options,
// not on the random sequence.
Appointment RandomAppointment(Random& random, std::string entryId) {
  Appointment a;
  a.subject = random.Pick(kSubjects);
  a.day = RandomDay(random, 2020, 2027);
  a.allDay = random.Chance(0.1);
  if (a.allDay) {
    a.startMinute = 0;
    // All-day appointments start at midnight and run one to three whole days of 1440 minutes.
    a.minutes = 1440 * random.Between(1, 3);
  } else {
    // Quarter-hour starts from 07:00 to 18:00: Between(28, 72) * 15 gives 420 to 1080 minutes.
    // Lengths run 15 to 180 minutes, so a timed appointment ends on its own day.
    a.startMinute = random.Between(7 * 4, 18 * 4) * 15;
    a.minutes = random.Between(1, 12) * 15;
  }
  a.entryId = std::move(entryId);
  a.location = random.Chance(0.5) ? random.Pick(kCities) : "";
  a.body = Body(random);
  a.sensitivity = random.Chance(0.8) ? 0 : random.Between(1, 3);
  a.importance = random.Between(0, 2);
  const int meeting = random.Between(0, 99);
  // Cumulative thresholds on 0 to 99: status 0 for 70 values, 1 for 15, 3 for 10, 7 for 3 and 5
  // for the last 2.
  a.meetingStatus = meeting < 70 ? 0 : meeting < 85 ? 1 : meeting < 95 ? 3 : meeting < 98 ? 7 : 5;
  a.busyStatus = random.Between(0, 3);
  a.reminderSet = random.Chance(0.6);
  constexpr std::array kReminders = {0, 5, 10, 15, 30, 60, 1440};
  // The reminder lead is drawn and written even when reminderSet is false.
  a.reminderMinutes = random.Pick(kReminders);
  return a;
}

// Writes the members shared by the top-level appointment and each changed occurrence. The end
// carries the minutes past midnight into whole days. Example: an all-day start of 0 with 2880
// minutes ends two days later at 00:00, and 1080 plus 120 minutes ends the same day at 20:00.
void WriteAppointmentMembers(JsonStream& json, const Appointment& a, bool isRecurring) {
  const Days endDay = a.day + std::chrono::days{(a.startMinute + a.minutes) / 1440};
  json.Member("Subject", a.subject);
  json.DateMember("Start", DateText(a.day, a.startMinute));
  json.DateMember("End", DateText(endDay, (a.startMinute + a.minutes) % 1440));
  json.Member("AllDayEvent", a.allDay);
  json.Member("Sensitivity", a.sensitivity);
  json.Member("Location", a.location);
  json.Member("Body", a.body);
  json.Member("Importance", a.importance);
  json.Member("MeetingStatus", a.meetingStatus);
  json.Member("BusyStatus", a.busyStatus);
  json.Member("IsRecurring", isRecurring);
  json.Member("EntryID", a.entryId);
  json.Member("ReminderSet", a.reminderSet);
  json.Member("ReminderMinutesBeforeStart", a.reminderMinutes);
}

// A series as Outlook holds it: its pattern, and its occurrences as far as the generator needs
// them (to place its end and its exceptions).
struct SeriesPlan {
  int type = 0;  // Outlook's RecurrenceType
  // Every interval-th day, week, month or year, counted from the anchor; 1 means each.
  int interval = 1;
  // Weekday bits in WeekdayBit's layout; 0 for patterns that don't use days of the week.
  int mask = 0;
  // 1 to 31; IsOccurrence clamps it to the month's last day.
  int dayOfMonth = 0;
  // 1 to 12; used by the yearly types 5 and 6 only.
  int monthOfYear = 0;
  // 1 to 4 for the n-th matching day, 5 for the last, as IsNthOfMask reads it.
  int instance = 0;
  // When true, endDay is not written and kNoDate goes out as the pattern end.
  bool noEnd = true;
  // Last day of an ending series; for a series ending after a count, the day of its final
  // occurrence.
  Days endDay{};
  int occurrences = 0;  // ending after this many; 0 otherwise
};

// Bit c_encoding of the weekday, Sunday bit 0 through Saturday bit 6; every mask here uses this
// layout.
int WeekdayBit(Days day) {
  return 1 << std::chrono::weekday{day}.c_encoding();
}

// Day count of the month, read from its last day.
unsigned DaysInMonth(std::chrono::year_month ym) {
  return static_cast<unsigned>((ym / std::chrono::last).day());
}

// Whether `day` is the instance-th (5: the last) of the mask's days in its month.
bool IsNthOfMask(Days day, int mask, int instance) {
  // A day outside the mask never matches, whatever the count.
  if ((WeekdayBit(day) & mask) == 0) {
    return false;
  }
  const std::chrono::year_month_day ymd{day};
  const std::chrono::year_month ym{ymd.year(), ymd.month()};
  int before = 0;
  int after = 0;
  // Counts the mask's days earlier and later in the month. Example: with one weekday in the mask
  // and the day being the third such weekday, before is 2, so instance 3 matches; instance 5
  // matches only when no such day follows.
  for (unsigned d = 1; d <= DaysInMonth(ym); ++d) {
    const Days other{ym / d};
    if (other != day && (WeekdayBit(other) & mask) != 0) {
      (other < day ? before : after) += 1;
    }
  }
  return instance >= 5 ? after == 0 : before == instance - 1;
}

// Whether `day` holds an occurrence of a series whose intervals count from `anchor`, by Outlook's
// rules: weeks begin on Monday, a month day that a month lacks falls on its last day.
bool IsOccurrence(const SeriesPlan& p, Days anchor, Days day) {
  const std::chrono::year_month_day a{anchor};
  const std::chrono::year_month_day b{day};
  // Calendar months between anchor and day, ignoring the day of month: 31 January to 1 March
  // counts as 2.
  const int months = (static_cast<int>(b.year()) - static_cast<int>(a.year())) * 12 +
                     static_cast<int>(static_cast<unsigned>(b.month())) -
                     static_cast<int>(static_cast<unsigned>(a.month()));
  const int years = static_cast<int>(b.year()) - static_cast<int>(a.year());
  // Clamps dayOfMonth to the month's length: 31 matches 30 April, and 29 matches 28 February of a
  // common year.
  const auto onMonthDay = [&] {
    const unsigned last = DaysInMonth({b.year(), b.month()});
    return static_cast<unsigned>(b.day()) == std::min(static_cast<unsigned>(p.dayOfMonth), last);
  };
  const bool inMonth = static_cast<int>(static_cast<unsigned>(b.month())) == p.monthOfYear;
  switch (p.type) {
    case 0:
      // Daily: with a mask, any day whose weekday is in it; otherwise every interval-th day from
      // the anchor. Only days on or after the anchor are tested, so the count is never negative.
      return p.mask != 0 ? (WeekdayBit(day) & p.mask) != 0
                         : (day - anchor).count() % p.interval == 0;
    case 1: {
      // Steps back to the Monday of d's week: c_encoding 0 (Sunday) moves back 6 days, 1 (Monday)
      // moves back 0.
      const auto monday = [](Days d) {
        return d - std::chrono::days{(std::chrono::weekday{d}.c_encoding() + 6) % 7};
      };
      // Weekly: weeks are counted Monday to Monday. With interval 2 and a Wednesday anchor, the
      // Monday and Tuesday of every second following week match as well.
      return (WeekdayBit(day) & p.mask) != 0 &&
             (monday(day) - monday(anchor)).count() / 7 % p.interval == 0;
    }
    case 2:
      return months % p.interval == 0 && onMonthDay();
    case 3:
      return months % p.interval == 0 && IsNthOfMask(day, p.mask, p.instance);
    case 5:
      return years % p.interval == 0 && inMonth && onMonthDay();
    // RandomPlan makes no type besides those handled above except 6, which takes this branch.
    default:  // 6
      return years % p.interval == 0 && inMonth && IsNthOfMask(day, p.mask, p.instance);
  }
}

// A pattern of every kind Outlook makes, in even shares: daily (also "every weekday" in its daily
// form), weekly on one or several days, monthly on a day (often 29 to 31) or on the n-th or last
// of one or several days, yearly on a date (also 29 February) or on the n-th day of a month.
SeriesPlan RandomPlan(Random& random, Days day) {
  // Ten equally likely cases. Cases 8 and 9 both reach default, so the yearly n-th pattern comes
  // up twice as often as each other case.
  SeriesPlan p;
  const std::chrono::year_month_day ymd{day};
  // Day masks in WeekdayBit's layout for patterns on several days; ownDay is the anchor's own
  // weekday bit.
  constexpr std::array kDayLists = {62, 65, 2 | 8 | 32, 4 | 16, 127};
  const int ownDay = WeekdayBit(day);
  switch (random.Between(0, 9)) {
    case 0:
      p.type = 0;
      p.interval = random.Between(1, 3);
      break;
    case 1:
      p.type = 0;
      // Daily with a mask: IsOccurrence then ignores the interval.
      p.mask = 62;
      break;
    case 2:
      p.type = 1;
      p.interval = random.Between(1, 3);
      p.mask = ownDay;
      break;
    case 3:
      p.type = 1;
      p.interval = random.Between(1, 2);
      p.mask = random.Pick(kDayLists);
      break;
    case 4:
      p.type = 2;
      p.interval = random.Between(1, 3);
      // Half of the monthly patterns use day 29 to 31, which falls on the last day of shorter
      // months.
      p.dayOfMonth = random.Chance(0.5) ? random.Between(29, 31) : random.Between(1, 28);
      break;
    case 5:
      p.type = 3;
      p.interval = random.Between(1, 3);
      p.mask = ownDay;
      p.instance = random.Between(1, 5);
      break;
    case 6:
      p.type = 3;
      p.interval = random.Between(1, 2);
      p.mask = random.Pick(kDayLists);
      // "The last weekday" and "the last weekend day" are common enough to be sure of.
      p.instance = random.Chance(0.4) ? 5 : random.Between(1, 4);
      break;
    case 7:
      p.type = 5;
      p.interval = random.Chance(0.8) ? 1 : 2;
      if (random.Chance(0.3)) {
        // 29 February is chosen regardless of the anchor's date; in common years it matches 28
        // February.
        p.monthOfYear = 2;
        p.dayOfMonth = 29;
      } else {
        p.monthOfYear = static_cast<int>(static_cast<unsigned>(ymd.month()));
        p.dayOfMonth = static_cast<int>(static_cast<unsigned>(ymd.day()));
      }
      break;
    default:
      p.type = 6;
      p.interval = 1;
      p.monthOfYear = random.Between(1, 12);
      // The month is drawn freely, so the anchor need not lie in it; PlanSeries moves the start to
      // the first occurrence.
      p.mask = random.Chance(0.6) ? ownDay : random.Pick(kDayLists);
      p.instance = random.Between(1, 5);
      break;
  }
  return p;
}

// An occurrence picked for change: deleted, or moved to movedDay at movedMinute; original keeps
// the occurrence's own day.
struct Exception {
  Days original;
  bool deleted = false;
  Days movedDay;
  int movedMinute = 0;
};

// The series' occurrences from `first` on, at most `limit` of them and none after `last`.
std::vector<Days> Occurrences(const SeriesPlan& p, Days anchor, Days first, Days last,
                              std::size_t limit) {
  std::vector<Days> days;
  // Tests one calendar day per IsOccurrence call until last is passed or limit days are found; the
  // result is empty when none falls in the range.
  for (Days day = first; day <= last && days.size() < limit; day += std::chrono::days{1}) {
    if (IsOccurrence(p, anchor, day)) {
      days.push_back(day);
    }
  }
  return days;
}

// Plans a series from the appointment: moves its day to the pattern's first occurrence on or
// after it, picks its end (none, a date, or a number of occurrences) and up to three exceptions
// on occurrences of its own, a changed one moved to another time or to a free day after it.
SeriesPlan PlanSeries(Random& random, Appointment& series, std::vector<Exception>& exceptions) {
  SeriesPlan p = RandomPlan(random, series.day);
  // The drawn day stays the anchor for interval counting, even after series.day moves to the first
  // occurrence.
  const Days anchor = series.day;
  // Every pattern has an occurrence within nine years (29 February every second year included).
  const Days horizon = anchor + std::chrono::days{9 * 366};
  const std::vector<Days> first = Occurrences(p, anchor, anchor, horizon, 1);
  // front() needs at least one occurrence, which the nine-year horizon provides.
  series.day = first.front();
  // 0 means no end, 1 an end date, 2 a number of occurrences; at most eight occurrences, or the
  // count, are listed for placing exceptions.
  const int end = random.Between(0, 2);
  std::vector<Days> days;
  if (end == 0) {
    days = Occurrences(p, anchor, series.day, horizon, 8);
  } else if (end == 1) {
    p.noEnd = false;
    // The end date falls 30 to 730 days after the first occurrence, and the scan stops there.
    p.endDay = series.day + std::chrono::days{random.Between(30, 730)};
    days = Occurrences(p, anchor, series.day, p.endDay, 8);
  } else {
    p.noEnd = false;
    p.occurrences = random.Between(1, 12);
    // The horizon is widened so that twelve occurrences of a yearly pattern still fit; endDay
    // becomes the last one found.
    days = Occurrences(p, anchor, series.day, horizon + std::chrono::days{12 * 2 * 366},
                       static_cast<std::size_t>(p.occurrences));
    p.endDay = days.back();
  }
  // Outlook keeps the first occurrence as the series' start; exceptions fall on later ones.
  const int count = std::min(random.Between(0, 3), static_cast<int>(days.size()) - 1);
  std::vector<std::size_t> picked;
  while (static_cast<int>(picked.size()) < count) {
    // Indices start at 1, never 0; a duplicate is drawn again until count distinct ones exist.
    const std::size_t index = 1 + random.Below(days.size() - 1);
    if (std::find(picked.begin(), picked.end(), index) == picked.end()) {
      picked.push_back(index);
    }
  }
  // Sorted so the exceptions are written in date order.
  std::sort(picked.begin(), picked.end());
  for (const std::size_t index : picked) {
    Exception e;
    e.original = days[index];
    e.deleted = random.Chance(0.5);
    e.movedDay = e.original;
    // A changed occurrence keeps its day and moves one hour later, so a start of 1020 becomes
    // 1080; all-day series stay at midnight.
    e.movedMinute = series.allDay ? 0 : (series.startMinute + 60) % (23 * 60);
    const Days next = e.original + std::chrono::days{1};
    // Moves to the next day only when that day is not itself an occurrence, and there keeps the
    // series' start time. IsOccurrence runs only after the 30% draw succeeds.
    if (random.Chance(0.3) && !IsOccurrence(p, anchor, next)) {
      e.movedDay = next;  // to a day of its own
      e.movedMinute = series.startMinute;
    }
    // Deleted exceptions also carry movedDay and movedMinute; WritePattern ignores them for those.
    exceptions.push_back(e);
  }
  return p;
}

// Writes the RecurrencePattern object after the appointment's own members: the planned pattern
// fields, then one entry per exception.
void WritePattern(JsonStream& json, const Appointment& series, const SeriesPlan& p,
                  const std::vector<Exception>& exceptions) {
  json.Key("RecurrencePattern");
  json.BeginObject();
  json.Member("RecurrenceType", p.type);
  json.Member("NoEndDate", p.noEnd);
  // PatternStartDate is the moved first occurrence at midnight.
  json.DateMember("PatternStartDate", DateText(series.day, 0));
  json.DateMember("PatternEndDate", p.noEnd ? kNoDate : DateText(p.endDay, 0));
  json.Member("Occurrences", p.occurrences);
  json.Member("Interval", p.interval);
  json.Member("DayOfMonth", p.dayOfMonth);
  json.Member("MonthOfYear", p.monthOfYear);
  json.Member("DayOfWeekMask", p.mask);
  json.Member("Instance", p.instance);
  json.Key("Exceptions");
  json.BeginArray();
  for (const Exception& e : exceptions) {
    json.BeginObject();
    // OriginalDate is the occurrence's day at the series' start time.
    json.DateMember("OriginalDate", DateText(e.original, series.startMinute));
    json.Member("Deleted", e.deleted);
    json.Key("AppointmentItem");
    if (e.deleted) {
      // Outlook refuses the item of a deleted occurrence.
      json.BeginObject();
      json.Member("$error", "Das Vorkommen wurde gelöscht.");
      json.EndObject();
    } else {
      // A copy of the series with the new day, time and a fixed location, written with IsRecurring
      // false and the series' EntryID.
      Appointment moved = series;
      moved.day = e.movedDay;
      moved.startMinute = e.movedMinute;
      moved.location = "Verlegt";
      json.BeginObject();
      WriteAppointmentMembers(json, moved, false);
      json.EndObject();
    }
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

void WriteAppointment(JsonStream& json, Random& random, const GeneratorOptions& options,
                      std::uint32_t index) {
  // The entry id and RandomAppointment's draws come first, then the series chance, then
  // PlanSeries; plan stays default and unused for single appointments.
  Appointment a = RandomAppointment(random, EntryId("A0", options.seed, index));
  const bool isSeries = random.Chance(options.seriesShare);
  std::vector<Exception> exceptions;
  SeriesPlan plan;
  if (isSeries) {
    plan = PlanSeries(random, a, exceptions);
  }
  json.BeginObject();
  // For a series, a.day has already been moved by PlanSeries, so Start is the first occurrence.
  WriteAppointmentMembers(json, a, isSeries);
  if (isSeries) {
    WritePattern(json, a, plan, exceptions);
  }
  json.EndObject();
}

// Streams one task; only status 2 marks it complete, with 100 percent and a completion date.
void WriteTask(JsonStream& json, Random& random, const GeneratorOptions& options,
               std::uint32_t index) {
  const Days start = RandomDay(random, 2020, 2027);
  const int status = random.Between(0, 4);
  const bool complete = status == 2;
  json.BeginObject();
  json.Member("Subject", std::string("Aufgabe: ") + random.Pick(kSubjects));
  json.Member("EntryID", EntryId("T0", options.seed, index));
  // Each optional date draws its chance first and its day only when the chance succeeds, because
  // the conditional operator evaluates one branch.
  json.DateMember("StartDate", random.Chance(0.9) ? DateText(start, 0) : kNoDate);
  json.DateMember("DueDate", random.Chance(0.7)
                                 ? DateText(start + std::chrono::days{random.Between(0, 60)}, 0)
                                 : kNoDate);
  json.Member("Sensitivity", random.Chance(0.8) ? 0 : random.Between(1, 3));
  json.Member("Body", Body(random));
  // Open tasks get 0 to 90 percent in steps of ten.
  json.Member("PercentComplete", complete ? 100 : random.Between(0, 9) * 10);
  json.Member("Importance", random.Between(0, 2));
  const bool reminder = random.Chance(0.3);
  json.Member("ReminderSet", reminder);
  // The reminder is set to 09:00 on the start day.
  json.DateMember("ReminderTime", reminder ? DateText(start, 9 * 60) : kNoDate);
  json.Member("Complete", complete);
  // Completion falls 0 to 30 days after the start, at 17:00.
  json.DateMember(
      "DateCompleted",
      complete ? DateText(start + std::chrono::days{random.Between(0, 30)}, 17 * 60) : kNoDate);
  json.Member("Status", status);
  json.EndObject();
}

// Writes one folder object and calls writeItem with the indexes 1 to count; a count of zero gives
// an empty items array.
void WriteFolder(JsonStream& json, const char* name, int defaultItemType, std::uint32_t count,
                 auto writeItem) {
  json.BeginObject();
  json.Member("name", name);
  json.Member("defaultItemType", defaultItemType);
  json.Key("items");
  json.BeginArray();
  for (std::uint32_t i = 1; i <= count; ++i) {
    writeItem(i);
  }
  json.EndArray();
  json.EndObject();
}

}  // namespace

void WriteMailbox(std::ostream& out, const GeneratorOptions& options) {
  // Each folder draws from its own sequence, so that adding tasks leaves the contacts as they
  // were.
  Random contactsRandom(options.seed);
  // The seed is mixed with a different fixed constant per folder, so the three sequences differ
  // yet repeat for the same seed.
  Random calendarRandom(options.seed ^ 0x9E3779B97F4A7C15ULL);
  Random tasksRandom(options.seed ^ 0xC2B2AE3D27D4EB4FULL);

  std::vector<std::string> pictures;
  // Encoded once here and handed to every contact.
  for (const std::string_view picture : SamplePictures()) {
    pictures.push_back(Base64(picture));
  }

  JsonStream json(out);
  // Root object: the version, then a stores array with one store whose folders array holds the
  // four folders.
  json.BeginObject();
  json.Member("version", "16.0.0.10827");
  json.Key("stores");
  json.BeginArray();
  json.BeginObject();
  json.Member("storeId", "generated-store");
  json.Member("name", "Generiertes Postfach");
  json.Key("folders");
  json.BeginArray();
  WriteFolder(json, "Posteingang", 0, 0, [](std::uint32_t) {});
  // A BreakLine before each folder after the first and before each item puts every item on its own
  // line, after the comma that precedes it.
  json.BreakLine();
  WriteFolder(json, "Kontakte", 2, options.contacts, [&](std::uint32_t i) {
    json.BreakLine();
    WriteContact(json, contactsRandom, options, pictures, i);
  });
  json.BreakLine();
  WriteFolder(json, "Kalender", 1, options.appointments, [&](std::uint32_t i) {
    json.BreakLine();
    WriteAppointment(json, calendarRandom, options, i);
  });
  json.BreakLine();
  WriteFolder(json, "Aufgaben", 3, options.tasks, [&](std::uint32_t i) {
    json.BreakLine();
    WriteTask(json, tasksRandom, options, i);
  });
  json.EndArray();
  json.EndObject();
  json.EndArray();
  json.EndObject();
  // Trailing newline after the closing brace.
  out << '\n';
}

}  // namespace ravlen::generator
