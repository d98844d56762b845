#include "generator.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "json_stream.h"
#include "reader/contact_item.h"

namespace ravlen::generator {
namespace {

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
constexpr std::array kBodyLines = {
    "Bitte Unterlagen mitbringen.",           "Rückfrage bei Frau Kröger.",
    "Pfad: \\\\fileserver\\projekte\\2026",   "Tagesordnung:\t1. Rückblick",
    "Sagt immer: \"Pünktlich ist zu spät.\"", "Ansprechpartner für Übersetzungen."};

// The engine's raw numbers are mapped by hand: the standard distributions differ between
// standard libraries, and a seed has to give the same mailbox with every compiler.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::uint64_t Below(std::uint64_t n) { return n == 0 ? 0 : engine_() % n; }
  int Between(int low, int high) { return low + static_cast<int>(Below(high - low + 1)); }
  bool Chance(double p) { return static_cast<double>(engine_() >> 11) * 0x1.0p-53 < p; }
  template <typename Array>
  auto Pick(const Array& values) {
    return values[Below(values.size())];
  }

 private:
  std::mt19937_64 engine_;
};

using Days = std::chrono::sys_days;

std::string DateText(Days day, int minuteOfDay) {
  const std::chrono::year_month_day ymd{day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:00", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                minuteOfDay / 60, minuteOfDay % 60);
  return text;
}

constexpr const char* kNoDate = "4501-01-01 00:00:00";

Days RandomDay(Random& random, int firstYear, int lastYear) {
  const Days first{std::chrono::year{firstYear} / 1 / 1};
  const Days last{std::chrono::year{lastYear} / 12 / 31};
  return first + std::chrono::days{random.Below((last - first).count() + 1)};
}

std::string EntryId(const char* kind, std::uint64_t seed, std::uint32_t index) {
  char text[64];
  std::snprintf(text, sizeof text, "00000000%s%016llX%08X", kind,
                static_cast<unsigned long long>(seed), index);
  return text;
}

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

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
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
    out += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

void WriteContact(JsonStream& json, Random& random, const GeneratorOptions& options,
                  const std::vector<std::string>& pictures, std::uint32_t index) {
  // Some contacts are only a company, some only a first name, as address books tend to be.
  const int shape = random.Between(0, 19);
  const bool hasPerson = shape != 0;
  const bool hasLastName = hasPerson && shape != 1;
  const bool hasCompany = shape == 0 || random.Chance(0.6);

  const std::string first = hasPerson ? random.Pick(kFirstNames) : "";
  const std::string last = hasLastName ? random.Pick(kLastNames) : "";
  const std::string company = hasCompany ? random.Pick(kCompanies) : "";
  std::string subject = hasPerson ? first + (hasLastName ? " " + last : "") : company;

  json.BeginObject();
  json.Member("Subject", subject);
  json.Member("EntryID", EntryId("C0", options.seed, index));
  // The same properties the reader reads, so every generated contact reads without errors.
  for (const ContactField& field : ContactFieldMap) {
    const std::string_view property = field.property;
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
      value = "kontakt" + std::to_string(index) + "@example.de";
    }
    json.Member(property, value);
  }
  if (random.Chance(0.6)) {
    json.DateMember("Birthday", DateText(RandomDay(random, 1940, 2005), 0));
  } else {
    json.DateMember("Birthday", kNoDate);
  }
  json.Member("Body", Body(random));
  for (const std::string_view property : ContactNoteProperties) {
    std::string value;
    if (random.Chance(0.05)) {
      value = property == "Spouse" ? std::string(random.Pick(kFirstNames))
                                   : std::string(random.Pick(kBodyLines));
    }
    json.Member(property, value);
  }
  const bool hasPicture = !pictures.empty() && random.Chance(options.pictureShare);
  json.Member("HasPicture", hasPicture);
  json.Key("Attachments");
  json.BeginArray();
  if (hasPicture) {
    json.BeginObject();
    json.Member("FileName", "ContactPicture.jpg");
    json.Member("data", pictures[random.Below(pictures.size())]);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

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

Appointment RandomAppointment(Random& random, std::string entryId) {
  Appointment a;
  a.subject = random.Pick(kSubjects);
  a.day = RandomDay(random, 2020, 2027);
  a.allDay = random.Chance(0.1);
  if (a.allDay) {
    a.startMinute = 0;
    a.minutes = 1440 * random.Between(1, 3);
  } else {
    a.startMinute = random.Between(7 * 4, 18 * 4) * 15;
    a.minutes = random.Between(1, 12) * 15;
  }
  a.entryId = std::move(entryId);
  a.location = random.Chance(0.5) ? random.Pick(kCities) : "";
  a.body = Body(random);
  a.sensitivity = random.Chance(0.8) ? 0 : random.Between(1, 3);
  a.importance = random.Between(0, 2);
  const int meeting = random.Between(0, 99);
  a.meetingStatus = meeting < 70 ? 0 : meeting < 85 ? 1 : meeting < 95 ? 3 : meeting < 98 ? 7 : 5;
  a.busyStatus = random.Between(0, 3);
  a.reminderSet = random.Chance(0.6);
  constexpr std::array kReminders = {0, 5, 10, 15, 30, 60, 1440};
  a.reminderMinutes = random.Pick(kReminders);
  return a;
}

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

void WritePattern(JsonStream& json, Random& random, const Appointment& series) {
  constexpr std::array kTypes = {0, 1, 2, 3, 5, 6};
  const int type = random.Pick(kTypes);
  const bool yearly = type == 5 || type == 6;
  const int interval = yearly ? 12 : random.Between(1, 3);
  // Days between two occurrences, near enough for placing the exceptions.
  const int period = type == 0 ? interval : type == 1 ? 7 * interval : yearly ? 365 : 30 * interval;
  const std::chrono::year_month_day ymd{series.day};
  const bool noEnd = random.Chance(0.5);

  json.Key("RecurrencePattern");
  json.BeginObject();
  json.Member("RecurrenceType", type);
  json.Member("NoEndDate", noEnd);
  json.DateMember(
      "PatternEndDate",
      noEnd ? kNoDate : DateText(series.day + std::chrono::days{random.Between(30, 730)}, 0));
  json.Member("Interval", interval);
  json.Member("DayOfMonth", static_cast<int>(static_cast<unsigned>(ymd.day())));
  json.Member("MonthOfYear", static_cast<int>(static_cast<unsigned>(ymd.month())));
  const std::chrono::weekday weekday{series.day};
  const int mask = type == 1 && random.Chance(0.3) ? (2 | 8 | 32) : 1 << weekday.c_encoding();
  json.Member("DayOfWeekMask", mask);
  json.Member("Instance", (static_cast<int>(static_cast<unsigned>(ymd.day())) - 1) / 7 + 1);
  json.Key("Exceptions");
  json.BeginArray();
  const int exceptions = random.Between(0, 3);
  for (int i = 1; i <= exceptions; ++i) {
    const Days original = series.day + std::chrono::days{period * i};
    json.BeginObject();
    json.DateMember("OriginalDate", DateText(original, series.startMinute));
    const bool deleted = random.Chance(0.5);
    json.Member("Deleted", deleted);
    json.Key("AppointmentItem");
    if (deleted) {
      // Outlook refuses the item of a deleted occurrence.
      json.BeginObject();
      json.Member("$error", "Das Vorkommen wurde gelöscht.");
      json.EndObject();
    } else {
      Appointment moved = series;
      moved.day = original;
      moved.startMinute = series.allDay ? 0 : (series.startMinute + 60) % (23 * 60);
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
  const Appointment a = RandomAppointment(random, EntryId("A0", options.seed, index));
  const bool isSeries = random.Chance(options.seriesShare);
  json.BeginObject();
  WriteAppointmentMembers(json, a, isSeries);
  if (isSeries) {
    WritePattern(json, random, a);
  }
  json.EndObject();
}

void WriteTask(JsonStream& json, Random& random) {
  const Days start = RandomDay(random, 2020, 2027);
  const int status = random.Between(0, 4);
  const bool complete = status == 2;
  json.BeginObject();
  json.Member("Subject", std::string("Aufgabe: ") + random.Pick(kSubjects));
  json.DateMember("StartDate", random.Chance(0.9) ? DateText(start, 0) : kNoDate);
  json.DateMember("DueDate", random.Chance(0.7)
                                 ? DateText(start + std::chrono::days{random.Between(0, 60)}, 0)
                                 : kNoDate);
  json.Member("Sensitivity", random.Chance(0.8) ? 0 : random.Between(1, 3));
  json.Member("Body", Body(random));
  json.Member("PercentComplete", complete ? 100 : random.Between(0, 9) * 10);
  json.Member("Importance", random.Between(0, 2));
  const bool reminder = random.Chance(0.3);
  json.Member("ReminderSet", reminder);
  json.DateMember("ReminderTime", reminder ? DateText(start, 9 * 60) : kNoDate);
  json.Member("Complete", complete);
  json.DateMember(
      "DateCompleted",
      complete ? DateText(start + std::chrono::days{random.Between(0, 30)}, 17 * 60) : kNoDate);
  json.Member("Status", status);
  json.EndObject();
}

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
  Random calendarRandom(options.seed ^ 0x9E3779B97F4A7C15ULL);
  Random tasksRandom(options.seed ^ 0xC2B2AE3D27D4EB4FULL);

  std::vector<std::string> pictures;
  for (const std::string_view picture : SamplePictures()) {
    pictures.push_back(Base64(picture));
  }

  JsonStream json(out);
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
  WriteFolder(json, "Aufgaben", 3, options.tasks, [&](std::uint32_t) {
    json.BreakLine();
    WriteTask(json, tasksRandom);
  });
  json.EndArray();
  json.EndObject();
  json.EndArray();
  json.EndObject();
  out << '\n';
}

}  // namespace ravlen::generator
