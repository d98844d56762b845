// Every series has on the server exactly the occurrences it has in Outlook. For each series, the
// occurrences are found twice, independently: from Outlook's pattern by a small reference of
// Outlook's documented rules (below, in this test), and from the records the reader makes (the
// series' dtstart, rrule and exdates, and its changed occurrences' records) by libical's
// recurrence iterator, an RFC 5545 implementation. Both sets are taken to UTC in several zones,
// one east of UTC+9 and one west of UTC-4, and must be equal.
#include <libical/ical.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reader/appointment_item.h"
#include "reader/item_reading.h"
#include "reader/outlook.h"
#include "reader/value_text.h"
#include "tests/support/item_text.h"
#include "tests/support/mailbox_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#ifdef RAVLEN_TEST_GENERATED_MAILBOX
#include "tools/mailbox-generator/generator.h"
#endif

namespace ravlen::test {
namespace {

using nlohmann::json;
using Days = std::chrono::sys_days;

constexpr const char* kZones[] = {"Europe/Berlin", "America/New_York", "Pacific/Auckland",
                                  "Asia/Tokyo"};

// A wall-clock time as seconds counted like UTC, without any zone.
using LocalTime = std::int64_t;
constexpr std::int64_t kDay = 86400;

LocalTime LocalOf(Days day, std::int64_t secondOfDay) {
  return static_cast<std::int64_t>(day.time_since_epoch().count()) * kDay + secondOfDay;
}

Days DayOf(LocalTime t) {
  return Days{std::chrono::days{t >= 0 ? t / kDay : (t - kDay + 1) / kDay}};
}

// "YYYY-MM-DD hh:mm:ss"
LocalTime ParseLocal(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6) << text;
  const Days day{std::chrono::year{y} / mo / d};
  return LocalOf(day, h * 3600 + mi * 60 + s);
}

std::string LocalText(LocalTime t) {
  const std::chrono::year_month_day ymd{DayOf(t)};
  const std::int64_t s = t - LocalOf(DayOf(t), 0);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return text;
}

// Occurrences are compared up to here: far enough for every series' own end and for years of
// the open ones, and within the years for which the zones' rules are certain.
const LocalTime kHorizon = LocalOf(Days{std::chrono::year{2036} / 12 / 31}, kDay - 1);

// ---------------------------------------------------------------------------------------------
// The reference: Outlook's occurrences from its RecurrencePattern, by Outlook's documented rules.
// - Daily: every Interval-th day; with a day mask ("every weekday"), every day of the mask.
// - Weekly: the days of the mask in every Interval-th week, weeks beginning on Monday.
// - Monthly: DayOfMonth in every Interval-th month; a month without that day has it on its last.
// - MonthNth: the Instance-th (5: the last) of the mask's days in every Interval-th month.
// - Yearly: DayOfMonth of MonthOfYear every Interval years (29 February on the 28th otherwise).
// - YearNth: the Instance-th (5: the last) of the mask's days in MonthOfYear, every Interval
//   years.
// The series begins with its first occurrence (the item's Start) and ends after PatternEndDate's
// day, or after Occurrences occurrences; every exception removes the occurrence of its
// OriginalDate's day and a changed one adds its own Start (a cancelled meeting is not imported).

struct OutlookSeries {
  std::string subject;
  LocalTime start = 0;
  std::int32_t type = 0;
  std::int32_t interval = 1;
  std::int32_t mask = 0;
  std::int32_t dayOfMonth = 0;
  std::int32_t monthOfYear = 0;
  std::int32_t instance = 0;
  bool noEnd = true;
  std::optional<Days> endDay;
  std::int32_t occurrences = 0;  // 0: not reported
  std::vector<LocalTime> removed;
  std::vector<LocalTime> added;
};

unsigned DaysInMonth(std::chrono::year y, std::chrono::month m) {
  return static_cast<unsigned>((y / m / std::chrono::last).day());
}

int WeekdayBit(Days day) {
  return 1 << std::chrono::weekday{day}.c_encoding();
}

bool IsNthOfMask(Days day, std::int32_t mask, std::int32_t instance) {
  const std::chrono::year_month_day ymd{day};
  std::vector<Days> matching;
  for (unsigned d = 1; d <= DaysInMonth(ymd.year(), ymd.month()); ++d) {
    const Days candidate{ymd.year() / ymd.month() / d};
    if (WeekdayBit(candidate) & mask) {
      matching.push_back(candidate);
    }
  }
  if (matching.empty()) {
    return false;
  }
  if (instance >= 5) {
    return matching.back() == day;
  }
  return instance >= 1 && static_cast<std::size_t>(instance) <= matching.size() &&
         matching[static_cast<std::size_t>(instance) - 1] == day;
}

bool IsPatternDay(const OutlookSeries& s, Days first, Days day) {
  const std::chrono::year_month_day a{first};
  const std::chrono::year_month_day b{day};
  const int interval = s.interval < 1 ? 1 : s.interval;
  const int months = (static_cast<int>(b.year()) - static_cast<int>(a.year())) * 12 +
                     static_cast<int>(static_cast<unsigned>(b.month())) -
                     static_cast<int>(static_cast<unsigned>(a.month()));
  const int years = static_cast<int>(b.year()) - static_cast<int>(a.year());
  const auto clampedDay = [&](unsigned wanted) {
    return static_cast<unsigned>(b.day()) == std::min(wanted, DaysInMonth(b.year(), b.month()));
  };
  switch (s.type) {
    case 0:
      if (s.mask != 0) {
        return (WeekdayBit(day) & s.mask) != 0;
      }
      return (day - first).count() % interval == 0;
    case 1: {
      // Weeks begin on Monday: the Monday of a day's week.
      const auto monday = [](Days d) {
        return d - std::chrono::days{(std::chrono::weekday{d}.c_encoding() + 6) % 7};
      };
      const auto weeks = (monday(day) - monday(first)).count() / 7;
      return (WeekdayBit(day) & s.mask) != 0 && weeks % interval == 0;
    }
    case 2:
      return months % interval == 0 && clampedDay(static_cast<unsigned>(s.dayOfMonth));
    case 3:
      return months % interval == 0 && IsNthOfMask(day, s.mask, s.instance);
    case 5:
      return years % interval == 0 &&
             static_cast<unsigned>(b.month()) == static_cast<unsigned>(s.monthOfYear) &&
             clampedDay(static_cast<unsigned>(s.dayOfMonth));
    case 6:
      return years % interval == 0 &&
             static_cast<unsigned>(b.month()) == static_cast<unsigned>(s.monthOfYear) &&
             IsNthOfMask(day, s.mask, s.instance);
    default:
      return false;
  }
}

std::set<LocalTime> OutlookOccurrences(const OutlookSeries& s) {
  std::set<LocalTime> result;
  const Days first = DayOf(s.start);
  const std::int64_t timeOfDay = s.start - LocalOf(first, 0);
  Days last = DayOf(kHorizon);
  if (!s.noEnd && s.endDay && *s.endDay < last) {
    last = *s.endDay;
  }
  std::int32_t count = 0;
  for (Days day = first; day <= last; day += std::chrono::days{1}) {
    if (!s.noEnd && s.occurrences > 0 && count == s.occurrences) {
      break;
    }
    if (IsPatternDay(s, first, day)) {
      ++count;
      result.insert(LocalOf(day, timeOfDay));
    }
  }
  // A series has at most one occurrence a day; an exception names it by its original date.
  for (const LocalTime t : s.removed) {
    const auto first = result.lower_bound(LocalOf(DayOf(t), 0));
    const auto last = result.lower_bound(LocalOf(DayOf(t), kDay));
    // Outlook holds exceptions of real occurrences only.
    EXPECT_TRUE(first != last || t > kHorizon)
        << s.subject << ": the exception of " << LocalText(t) << " is no occurrence";
    result.erase(first, last);
  }
  for (const LocalTime t : s.added) {
    if (t <= kHorizon) {
      result.insert(t);
    }
  }
  return result;
}

std::optional<Variant> Optional(const AutomationObjectPtr& object, const char* name) {
  if (!object->GetIdOfName(name)) {
    return std::nullopt;
  }
  return object->Invoke(name);
}

OutlookSeries ReadOutlookSeries(const AutomationObjectPtr& item) {
  OutlookSeries s;
  s.subject = item->Invoke("Subject").ToText();
  s.start = ParseLocal(DateText(item->Invoke("Start"), RegionalSettings{}));
  const auto pattern = item->Invoke("GetRecurrencePattern").ToObject();
  const auto number = [&](const char* name) { return pattern->Invoke(name).ToInt32(); };
  s.type = number("RecurrenceType");
  s.interval = number("Interval");
  s.mask = number("DayOfWeekMask");
  s.dayOfMonth = number("DayOfMonth");
  s.monthOfYear = number("MonthOfYear");
  s.instance = number("Instance");
  s.noEnd = pattern->Invoke("NoEndDate").ToBool();
  if (!s.noEnd) {
    s.endDay = DayOf(ParseLocal(DateText(pattern->Invoke("PatternEndDate"), RegionalSettings{})));
  }
  if (const auto occurrences = Optional(pattern, "Occurrences")) {
    s.occurrences = occurrences->ToInt32();
  }
  const auto exceptions = pattern->Invoke("Exceptions").ToObject();
  const std::int32_t count = exceptions->Invoke("Count").ToInt32();
  for (std::int32_t i = 1; i <= count; ++i) {
    const auto exception = exceptions->Invoke("Item", {Variant(i)}).ToObject();
    s.removed.push_back(
        ParseLocal(DateText(exception->Invoke("OriginalDate"), RegionalSettings{})));
    if (!exception->Invoke("Deleted").ToBool()) {
      const auto changed = exception->Invoke("AppointmentItem").ToObject();
      if (changed->Invoke("MeetingStatus").ToInt32() != 5) {
        s.added.push_back(ParseLocal(DateText(changed->Invoke("Start"), RegionalSettings{})));
      }
    }
  }
  return s;
}

// ---------------------------------------------------------------------------------------------
// The records' occurrences, by libical: DTSTART (always the first occurrence, RFC 5545 3.8.5.3)
// and the rule, minus the exdates, plus the changed occurrences' starts. The rule is expanded in
// wall-clock time, as RFC 5545 expands it in DTSTART's zone.

std::string RuleText(const json& rule) {
  std::ostringstream text;
  text << "FREQ=" << rule.at("freq").get<std::string>();
  const auto value = [](const json& v) {
    return v.is_string() ? v.get<std::string>() : std::to_string(v.get<long>());
  };
  if (rule.contains("interval")) {
    text << ";INTERVAL=" << value(rule["interval"]);
  }
  if (rule.contains("until")) {
    const LocalTime until = ParseLocal(rule["until"].get<std::string>());
    const std::chrono::year_month_day ymd{DayOf(until)};
    char part[32];
    std::snprintf(part, sizeof part, "%04d%02u%02uT235959", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    EXPECT_EQ(until - LocalOf(DayOf(until), 0), kDay - 1) << rule;
    text << ";UNTIL=" << part;
  }
  if (rule.contains("byday") && !rule["byday"].get<std::string>().empty()) {
    text << ";BYDAY=" << rule["byday"].get<std::string>();
  }
  for (const char* part : {"bymonthday", "bysetpos", "bymonth"}) {
    if (rule.contains(part)) {
      std::string name = part;
      for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      text << ";" << name << "=" << value(rule[part]);
    }
  }
  return text.str();
}

icaltimetype IcalTime(LocalTime t) {
  const std::chrono::year_month_day ymd{DayOf(t)};
  const std::int64_t s = t - LocalOf(DayOf(t), 0);
  icaltimetype time = icaltime_null_time();
  time.year = static_cast<int>(ymd.year());
  time.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  time.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  time.hour = static_cast<int>(s / 3600);
  time.minute = static_cast<int>(s / 60 % 60);
  time.second = static_cast<int>(s % 60);
  time.is_date = 0;
  return time;
}

LocalTime LocalOfIcal(const icaltimetype& t) {
  return LocalOf(Days{std::chrono::year{t.year} / t.month / t.day},
                 t.hour * 3600 + t.minute * 60 + t.second);
}

struct RecordSeries {
  json series;
  std::vector<json> changed;
};

// The wall-clock occurrences of the records, by libical.
std::set<LocalTime> RecordOccurrences(const RecordSeries& records) {
  const json& series = records.series;
  const LocalTime dtstart = ParseLocal(series.at("dtstart").get<std::string>());
  std::set<LocalTime> result{dtstart};
  const json& rule = series.at("rrule");
  if (rule.is_object() && !rule.empty()) {
    const std::string text = RuleText(rule);
    icalrecurrencetype recurrence = icalrecurrencetype_from_string(text.c_str());
    EXPECT_NE(recurrence.freq, ICAL_NO_RECURRENCE) << text;
    icalrecur_iterator* it = icalrecur_iterator_new(recurrence, IcalTime(dtstart));
    EXPECT_NE(it, nullptr) << text;
    if (it != nullptr) {
      for (int n = 0; n < 100000; ++n) {
        const icaltimetype next = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(next)) {
          break;
        }
        const LocalTime t = LocalOfIcal(next);
        if (t > kHorizon) {
          break;
        }
        result.insert(t);
      }
      icalrecur_iterator_free(it);
    }
  }
  if (series.contains("exdate") && series["exdate"].is_array()) {
    for (const json& date : series["exdate"]) {
      result.erase(ParseLocal(date.get<std::string>()));
    }
  }
  for (const json& occurrence : records.changed) {
    // One occurrence each: a rule or exdates here would add or remove occurrences.
    EXPECT_TRUE(occurrence.value("rrule", json("")) == "") << occurrence;
    EXPECT_TRUE(occurrence.value("exdate", json("")) == "") << occurrence;
    const LocalTime t = ParseLocal(occurrence.at("dtstart").get<std::string>());
    if (t <= kHorizon) {
      result.insert(t);
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Wall-clock times to UTC in a zone, two ways. Where a zone skips a wall-clock time, it is read
// with the offset before the gap; where it repeats one, the first is meant (RFC 5545 3.3.5, and
// Outlook shows them there too).

// The instant of a wall-clock time, given a zone's offset from UTC at each instant.
std::int64_t UtcOf(LocalTime t, const std::function<std::int64_t(std::int64_t)>& offsetAt) {
  std::set<std::int64_t> offsets;
  for (const std::int64_t probe : {t - 2 * kDay, t - kDay, t, t + kDay, t + 2 * kDay}) {
    offsets.insert(offsetAt(probe));
  }
  std::optional<std::int64_t> earliest;
  for (const std::int64_t offset : offsets) {
    const std::int64_t utc = t - offset;
    if (utc + offsetAt(utc) == t && (!earliest || utc < *earliest)) {
      earliest = utc;
    }
  }
  if (earliest) {
    return *earliest;
  }
  // In a gap: the offset in force before it.
  return t - offsetAt(t - kDay);
}

// By the C library's zone data (the zone in TZ).
std::int64_t UtcByLibc(LocalTime t) {
  return UtcOf(t, [](std::int64_t utc) {
    const std::time_t time = static_cast<std::time_t>(utc);
    std::tm parts{};
    localtime_r(&time, &parts);
    return static_cast<std::int64_t>(parts.tm_gmtoff);
  });
}

// By libical's zone data. Its own icaltime_as_timet_with_zone reads a skipped or repeated time
// with the later offset, so the rule above is applied to its offsets.
std::int64_t UtcByLibical(LocalTime t, icaltimezone* zone) {
  return UtcOf(t, [zone](std::int64_t utc) {
    const icaltimetype local = icaltime_from_timet_with_zone(static_cast<time_t>(utc), 0, zone);
    return LocalOfIcal(local) - utc;
  });
}

struct Compared {
  std::string name;
  std::set<LocalTime> outlook;
  std::set<LocalTime> records;
};

// Compares one series in every zone; returns the number of zones compared.
int CompareInZones(const Compared& c) {
  int zones = 0;
  for (const char* zoneName : kZones) {
    SCOPED_TRACE(std::string(zoneName) + ": " + c.name);
    icaltimezone* zone = icaltimezone_get_builtin_timezone(zoneName);
    if (zone == nullptr) {
      ADD_FAILURE() << "libical knows no zone " << zoneName;
      continue;
    }
    ScopedEnv tz("TZ", zoneName);
    tzset();
    std::map<std::int64_t, std::string> outlook;
    std::map<std::int64_t, std::string> records;
    for (const LocalTime t : c.outlook) {
      outlook[UtcByLibc(t)] = LocalText(t);
    }
    for (const LocalTime t : c.records) {
      records[UtcByLibical(t, zone)] = LocalText(t);
    }
    std::vector<std::string> onlyOutlook;
    std::vector<std::string> onlyRecords;
    for (const auto& [utc, text] : outlook) {
      if (!records.contains(utc)) {
        onlyOutlook.push_back(text);
      }
    }
    for (const auto& [utc, text] : records) {
      if (!outlook.contains(utc)) {
        onlyRecords.push_back(text);
      }
    }
    const auto firstFew = [](const std::vector<std::string>& list) {
      std::string text;
      for (std::size_t i = 0; i < list.size() && i < 5; ++i) {
        text += (i ? ", " : "") + list[i];
      }
      return std::to_string(list.size()) + (list.empty() ? "" : " (" + text + ")");
    };
    EXPECT_TRUE(onlyOutlook.empty() && onlyRecords.empty())
        << outlook.size() << " occurrences in Outlook, " << records.size()
        << " on the server; only in Outlook: " << firstFew(onlyOutlook)
        << "; only on the server: " << firstFew(onlyRecords);
    ++zones;
  }
  tzset();
  return zones;
}

// ---------------------------------------------------------------------------------------------

struct Figures {
  int series = 0;
  int comparisons = 0;
  std::size_t occurrences = 0;
};

class RecurrenceTest : public ::testing::Test {
 protected:
  // Every series of every calendar folder of the session's stores, compared in every zone.
  Figures CompareSessionSeries(OutlookSession& session) {
    Figures figures;
    for (const std::string& store : session.GetStores()) {
      session.SelectStore(store);
      for (const TFolder& folder : session.GetFolders()) {
        if (folder.Kind != kFolderKindCalendar) {
          continue;
        }
        FolderItems items(session, folder.Name);
        const std::int32_t count = session.GetItemCount(folder.Name);
        for (std::int32_t i = 1; i <= count; ++i) {
          const auto item = items.Fetch(i);
          if (!item->GetIdOfName("IsRecurring") || !item->Invoke("IsRecurring").ToBool() ||
              item->Invoke("MeetingStatus").ToInt32() == 5) {
            continue;
          }
          const TItemList entries = ReadAppointmentItem(items, i);
          const Figures one =
              CompareItem(folder.Name + " #" + std::to_string(i), ReadOutlookSeries(item), entries);
          figures.series += one.series;
          figures.comparisons += one.comparisons;
          figures.occurrences += one.occurrences;
        }
      }
    }
    return figures;
  }

  Figures CompareItem(const std::string& where, const OutlookSeries& outlook,
                      const TItemList& entries) {
    Figures figures;
    RecordSeries records;
    for (const ItemEntry& entry : entries) {
      if (entry.kind == ItemKind::Event) {
        records.series = ParseBody(entry.record.Render());
      } else if (entry.kind == ItemKind::ChangedOccurrence) {
        records.changed.push_back(ParseBody(entry.record.Render()));
      }
    }
    if (records.series.is_null()) {
      ADD_FAILURE() << where << ": no series record";
      return figures;
    }
    Compared c{where + " \"" + outlook.subject + "\"", OutlookOccurrences(outlook),
               RecordOccurrences(records)};
    figures.series = 1;
    figures.comparisons = CompareInZones(c);
    figures.occurrences = c.outlook.size();
    return figures;
  }

  std::unique_ptr<OutlookSession> OpenFile(const std::string& path) {
    auto session = std::make_unique<OutlookSession>(OutlookSource::ForFile(path));
    const Status connected = session->OutlookConnect();
    EXPECT_TRUE(connected.ok()) << path << ": " << (connected.ok() ? "" : connected.text());
    return session;
  }

  void Report(const char* what, const Figures& f) {
    std::printf("%s: %d series, %zu occurrences, %d comparisons in %zu zones\n", what, f.series,
                f.occurrences, f.comparisons, std::size(kZones));
  }

  TempFolder temp_{"ravlen-recurrence"};
};

TEST_F(RecurrenceTest, DemoMailbox) {
  const auto session = OpenFile(Utf8Of(DemoMailbox()));
  const Figures f = CompareSessionSeries(*session);
  Report("demo mailbox", f);
  EXPECT_GE(f.series, 10);
}

#ifdef RAVLEN_TEST_GENERATED_MAILBOX
TEST_F(RecurrenceTest, GeneratedMailbox) {
  for (const std::uint64_t seed : {1u, 7u}) {
    generator::GeneratorOptions options;
    options.appointments = 600;
    options.seriesShare = 0.5;
    options.seed = seed;
    const std::string path = temp_ / ("generated-" + std::to_string(seed) + ".json");
    std::ostringstream text;
    generator::WriteMailbox(text, options);
    WriteFile(path, text.str());
    const auto session = OpenFile(path);
    const Figures f = CompareSessionSeries(*session);
    Report(("generated mailbox, seed " + std::to_string(seed)).c_str(), f);
    EXPECT_GE(f.series, 200);
  }
}
#endif

#ifdef RAVLEN_OUTLOOK_SAMPLES
// The data files store their times in UTC and are read in the machine's zone: each is read again
// in each zone, so the series' wall-clock times are those a user there sees.
TEST_F(RecurrenceTest, SampleDataFiles) {
  Figures all;
  for (const char* file : {"dist-list.pst", "mtnman1965@outlook.com.ost"}) {
    const std::string path = std::string(RAVLEN_OUTLOOK_SAMPLES) + "/" + file;
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "missing sample " << path;
      continue;
    }
    for (const char* zone : kZones) {
      ScopedEnv tz("TZ", zone);
      tzset();
      const auto session = OpenFile(path);
      const Figures f = CompareSessionSeries(*session);
      all.series += f.series;
      all.comparisons += f.comparisons;
      all.occurrences += f.occurrences;
    }
    tzset();
  }
  Report("sample data files, read in each zone", all);
  EXPECT_GE(all.series, 12);
}
#endif

json Pattern(const json& members) {
  json pattern = {{"RecurrenceType", 1},        {"Interval", 1},
                  {"NoEndDate", true},          {"PatternEndDate", Date("4501-01-01 00:00:00")},
                  {"DayOfWeekMask", 0},         {"DayOfMonth", 0},
                  {"MonthOfYear", 0},           {"Instance", 0},
                  {"Exceptions", json::array()}};
  pattern.update(members);
  return pattern;
}

json With(json base, const json& more) {
  base.update(more);
  return base;
}

json Ending(const std::string& day) {
  return {{"NoEndDate", false}, {"PatternEndDate", Date(day + " 00:00:00")}};
}

json Series(const std::string& subject, const std::string& start, const std::string& end,
            json pattern, const json& overrides = json::object()) {
  json item = Appointment({{"Subject", subject},
                           {"EntryID", "S-" + subject},
                           {"Start", Date(start)},
                           {"End", Date(end)},
                           {"IsRecurring", true}});
  item["RecurrencePattern"] = std::move(pattern);
  item.update(overrides);
  return item;
}

json Changed(const std::string& original, const std::string& start, const std::string& end,
             bool reportsSeries = false) {
  json item = Appointment({{"Start", Date(start)}, {"End", Date(end)}, {"Subject", "Verlegt"}});
  if (reportsSeries) {
    // As Outlook may report it: IsRecurring with the series' pattern.
    item["IsRecurring"] = true;
    item["RecurrencePattern"] = Pattern({{"RecurrenceType", 0}, {"Interval", 1}});
  }
  return {{"OriginalDate", Date(original)}, {"Deleted", false}, {"AppointmentItem", item}};
}

json Deleted(const std::string& original) {
  return {{"OriginalDate", Date(original)}, {"Deleted", true}};
}

// Series that Outlook holds and the server's rules describe only with care: days that months
// lack, the n-th of several days, both forms of "every weekday", ends by date and by count,
// daylight-saving gaps and repeats in each zone, all-day series, moved and deleted occurrences.
TEST_F(RecurrenceTest, EdgeCases) {
  const json weekdays = {{"DayOfWeekMask", 62}};
  const std::vector<json> series = {
      Series("Monatsletzter", "2025-01-31 09:00:00", "2025-01-31 10:00:00",
             With(Pattern({{"RecurrenceType", 2}, {"DayOfMonth", 31}}), Ending("2026-12-31"))),
      Series("Am 30.", "2024-01-30 09:00:00", "2024-01-30 10:00:00",
             Pattern({{"RecurrenceType", 2}, {"DayOfMonth", 30}})),
      Series("Am 29. alle 2 Monate", "2023-12-29 09:00:00", "2023-12-29 10:00:00",
             Pattern({{"RecurrenceType", 2}, {"DayOfMonth", 29}, {"Interval", 2}})),
      Series("Schaltjahr-Geburtstag", "2024-02-29 00:00:00", "2024-03-01 00:00:00",
             Pattern({{"RecurrenceType", 5}, {"DayOfMonth", 29}, {"MonthOfYear", 2}}),
             {{"AllDayEvent", true}}),
      Series("Erster Werktag", "2026-01-01 08:00:00", "2026-01-01 09:00:00",
             With(Pattern({{"RecurrenceType", 3}, {"Instance", 1}}), weekdays)),
      Series("Letzter Werktag", "2026-01-30 16:00:00", "2026-01-30 17:00:00",
             With(Pattern({{"RecurrenceType", 3}, {"Instance", 5}}), weekdays)),
      Series("Letzter Wochenendtag", "2026-01-31 10:00:00", "2026-01-31 12:00:00",
             Pattern({{"RecurrenceType", 3}, {"Instance", 5}, {"DayOfWeekMask", 65}})),
      Series("Zweiter Werktag im Mai", "2026-05-04 10:00:00", "2026-05-04 11:00:00",
             With(Pattern({{"RecurrenceType", 6}, {"Instance", 2}, {"MonthOfYear", 5}}), weekdays)),
      Series("Werktags (täglich)", "2026-03-02 07:30:00", "2026-03-02 08:00:00",
             With(With(Pattern({{"RecurrenceType", 0}}), weekdays), Ending("2026-06-30"))),
      Series("Werktags (wöchentlich)", "2026-03-02 07:30:00", "2026-03-02 08:00:00",
             With(Pattern({{"RecurrenceType", 1}}), weekdays)),
      Series("Nach 10 Terminen", "2026-01-05 10:00:00", "2026-01-05 11:00:00",
             With(Pattern({{"RecurrenceType", 1}, {"DayOfWeekMask", 2 + 16}, {"Occurrences", 10}}),
                  Ending("2026-02-05"))),
      Series("Alle 2 Wochen Mo und So", "2026-01-05 18:00:00", "2026-01-05 19:00:00",
             Pattern({{"RecurrenceType", 1}, {"Interval", 2}, {"DayOfWeekMask", 2 + 1}})),
      // 02:30 does not exist on the spring day in Berlin and New York, and repeats in autumn.
      Series("Nachts in der Zeitumstellung", "2026-03-01 02:30:00", "2026-03-01 03:00:00",
             With(Pattern({{"RecurrenceType", 0}}), Ending("2026-11-30"))),
      Series("Sonntags 02:30", "2025-03-02 02:30:00", "2025-03-02 02:45:00",
             Pattern({{"RecurrenceType", 1}, {"DayOfWeekMask", 1}})),
      // Auckland changes at 02:00/03:00 on Sundays in April and September.
      Series("Auckland-Umstellung", "2026-04-05 02:15:00", "2026-04-05 02:45:00",
             Pattern({{"RecurrenceType", 3}, {"Instance", 1}, {"DayOfWeekMask", 1}})),
      Series("Ganztägig jede Woche", "2026-03-27 00:00:00", "2026-03-28 00:00:00",
             With(Pattern({{"RecurrenceType", 1}, {"DayOfWeekMask", 32}}), Ending("2026-12-31")),
             {{"AllDayEvent", true}}),
      Series("Verlegt und gelöscht", "2026-01-05 10:00:00", "2026-01-05 11:00:00",
             With(Pattern({{"RecurrenceType", 1},
                           {"DayOfWeekMask", 2 + 8},
                           {"Exceptions",
                            json::array({Deleted("2026-01-07 10:00:00"),
                                         Changed("2026-01-12 10:00:00", "2026-01-13 15:00:00",
                                                 "2026-01-13 16:00:00"),
                                         Changed("2026-01-19 10:00:00", "2026-01-19 14:00:00",
                                                 "2026-01-19 15:00:00", true)})}}),
                  Ending("2026-06-30"))),
      Series("Jährlich, zweiter Sonntag", "2020-05-10 11:00:00", "2020-05-10 12:00:00",
             Pattern({{"RecurrenceType", 6},
                      {"Instance", 2},
                      {"DayOfWeekMask", 1},
                      {"MonthOfYear", 5},
                      {"Interval", 2}})),
  };
  TempFolder folder("ravlen-recurrence-edges");
  const std::string path = folder / "edges.json";
  WriteFile(path, OneStoreMailbox({Folder("Kalender", 1, series)}).dump());
  const auto session = OpenFile(path);
  const Figures f = CompareSessionSeries(*session);
  Report("edge cases", f);
  EXPECT_EQ(f.series, static_cast<int>(series.size()));
}

}  // namespace
}  // namespace ravlen::test
