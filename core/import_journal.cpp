/*
 * Reads, writes and summarizes the import journal, a file of JSON lines with one confirmed entry
 * each. Format and Parse convert between a JournalLine and its text, checking version, kind and
 * identity members on the way in. Read and Forget split the file at line feeds and use Parse.
 * Append and CheckWritable add to the file through AppendOwnLine. JournalIndex and
 * SummarizeJournal work on what Read returns and group lines by target, comparing servers in
 * CanonicalServer form while account and container must match exactly.
 */
#include "core/import_journal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "base/clock.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/own_files.h"
#include "core/server_identity.h"

namespace ravlen {
namespace {

// Written as "v" into every line; Parse refuses any other value, so a line of another format
// counts as unreadable instead of being misread.
constexpr int kFormatVersion = 1;
constexpr const char* kFileName = "journal.jsonl";

// The inverse of JournalKindName over the four kinds; any other name gives nullopt, and Parse then
// refuses the line.
std::optional<JournalKind> KindFromName(std::string_view name) {
  for (const JournalKind kind :
       {JournalKind::Contact, JournalKind::Event, JournalKind::Occurrence, JournalKind::Task}) {
    if (JournalKindName(kind) == name) {
      return kind;
    }
  }
  return std::nullopt;
}

// Zero-padded fields give every time the same width, so comparing two such texts as strings orders
// them by time, which SummarizeJournal relies on for first and last.
std::string TimeText(const OleDate& date) {
  const DateTimeParts p = date.Parts();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

// A member that must be a text; nullopt when it is missing or of another type.
std::optional<std::string> TextMember(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

}  // namespace

std::string ServerWithoutCredentials(std::string_view address) {
  const std::size_t scheme = address.find("://");
  const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  // find_first_of gives npos when no path, query or fragment follows; min turns that into the end
  // of the address.
  const std::size_t hostEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
  const std::size_t at = address.substr(hostStart, hostEnd - hostStart).rfind('@');
  if (at == std::string_view::npos) {
    return std::string(address);
  }
  return std::string(address.substr(0, hostStart)) +
         std::string(address.substr(hostStart + at + 1));
}

bool SameTarget(const JournalTarget& a, const JournalTarget& b) {
  // Account and container compare as exact texts; only the server is compared in canonical form.
  return a.account == b.account && a.container == b.container &&
         CanonicalServer(a.server) == CanonicalServer(b.server);
}

std::string JournalLockPath(const std::string& journalPath, const JournalTarget& target) {
  // FNV-1a: the same number in every build and on every system, unlike std::hash.
  std::uint64_t hash = 14695981039346656037ull;
  // NUL bytes separate the parts, so moving characters from one part to the next gives a different
  // key.
  const std::string key =
      CanonicalServer(target.server) + '\0' + target.account + '\0' + target.container;
  for (const char c : key) {
    // Each byte, taken as unsigned so that bytes above 127 do not sign-extend, is XORed in and
    // then multiplied, wrapping modulo 2^64.
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  char hex[17];
  // %016llx pads to exactly 16 hex digits; the buffer holds those 16 plus the terminating NUL.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  const std::size_t slash = journalPath.find_last_of("/\\");
  // Both slash kinds count as separators; a journal path with neither gives the relative path
  // "locks/<hex>.lock".
  const std::string folder = slash == std::string::npos ? "" : journalPath.substr(0, slash + 1);
  return folder + "locks/" + hex + ".lock";
}

// The server is written as stored, not in canonical form; SummarizeJournal sorts by this text.
std::string TargetText(const JournalTarget& target) {
  return target.server + "#" + target.account + "/" + target.container;
}

std::string_view JournalKindName(JournalKind kind) {
  switch (kind) {
    case JournalKind::Contact:
      return "contact";
    case JournalKind::Event:
      return "event";
    case JournalKind::Occurrence:
      return "occurrence";
    case JournalKind::Task:
      return "task";
  }
  // Reached only for a value outside the four enumerators.
  return "";
}

ImportJournal::ImportJournal(std::string path, Clock clock)
    : path_(std::move(path)), clock_(std::move(clock)) {}

std::optional<std::string> ImportJournal::DefaultPath() {
  const std::optional<std::string> folder = UserStateFolder();
  if (!folder) {
    return std::nullopt;
  }
  // The file name is appended with no separator of its own, so the folder text is used as a prefix
  // just as it comes.
  return *folder + kFileName;
}

// ordered_json keeps members in insertion order, so "v" and "time" lead every line. dump with
// indent -1 writes the compact form without line breaks, which keeps one entry per file line, and
// ensure_ascii false leaves UTF-8 as it is. Empty optional texts are left out, and "picture" is
// written only as false.
std::string ImportJournal::Format(const JournalLine& line) {
  nlohmann::ordered_json json;
  json["v"] = kFormatVersion;
  json["time"] = line.time;
  json["server"] = line.target.server;
  json["account"] = line.target.account;
  json["container"] = line.target.container;
  json["kind"] = JournalKindName(line.source.kind);
  json["store"] = line.source.item.storeId;
  // An occurrence is stored under "series" and "original" instead of "entry"; Parse reads the
  // members by the same kind test, so the two must stay in step.
  if (line.source.kind == JournalKind::Occurrence) {
    json["series"] = line.source.item.entryId;
    json["original"] = line.source.originalDate;
  } else {
    json["entry"] = line.source.item.entryId;
  }
  if (!line.uid.empty()) {
    json["uid"] = line.uid;
  }
  if (!line.id.empty()) {
    json["id"] = line.id;
  }
  if (!line.modified.empty()) {
    json["modified"] = line.modified;
  }
  if (line.withoutPicture) {
    json["picture"] = false;
  }
  // Texts from a server or a mailbox may hold anything; replaced, invalid UTF-8 cannot make the
  // line unreadable.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Any text that is not a JSON object, lacks a required text member or names an unknown kind gives
// nullopt. Read counts such a line as unreadable, and Forget keeps it.
std::optional<JournalLine> ImportJournal::Parse(std::string_view text) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    return std::nullopt;
  }
  const auto version = json.find("v");
  // Comparing with the number means a string "1" does not match, so the version must be a JSON
  // number.
  if (version == json.end() || *version != kFormatVersion) {
    return std::nullopt;
  }
  JournalLine line;
  const auto time = TextMember(json, "time");
  const auto server = TextMember(json, "server");
  const auto account = TextMember(json, "account");
  const auto container = TextMember(json, "container");
  const auto kindName = TextMember(json, "kind");
  const auto store = TextMember(json, "store");
  if (!time || !server || !account || !container || !kindName || !store) {
    return std::nullopt;
  }
  const std::optional<JournalKind> kind = KindFromName(*kindName);
  if (!kind) {
    return std::nullopt;
  }
  line.time = *time;
  line.target = {*server, *account, *container};
  line.source.kind = kind.value_or(JournalKind::Contact);
  line.source.item.storeId = *store;
  if (line.source.kind == JournalKind::Occurrence) {
    const auto series = TextMember(json, "series");
    const auto original = TextMember(json, "original");
    if (!series || !original) {
      return std::nullopt;
    }
    line.source.item.entryId = *series;
    line.source.originalDate = *original;
  } else {
    const auto entry = TextMember(json, "entry");
    if (!entry) {
      return std::nullopt;
    }
    line.source.item.entryId = *entry;
  }
  // Optional members that are missing or are not texts become empty, the same state Format leaves
  // out for empty values.
  line.uid = TextMember(json, "uid").value_or("");
  line.id = TextMember(json, "id").value_or("");
  line.modified = TextMember(json, "modified").value_or("");
  const auto picture = json.find("picture");
  // Only the literal false counts; a missing member or any other value, true included, means the
  // picture arrived.
  line.withoutPicture = picture != json.end() && *picture == false;
  return line;
}

Result<JournalContents> ImportJournal::Read() const {
  JournalContents contents;
  const Result<std::optional<std::string>> read = ReadOwnFile(path_);
  if (!read) {
    return read.failure();
  }
  const std::optional<std::string>& bytes = *read;
  // ReadOwnFile gives no bytes for a journal that does not exist yet, which is an empty journal,
  // not a failure.
  if (!bytes) {
    return contents;
  }
  std::size_t lineNumber = 0;
  std::size_t unreadable = 0;
  std::size_t firstUnreadable = 0;
  // Splits at each LF; a CR before it stays in the text, where the JSON parser passes over it as
  // whitespace.
  for (std::size_t start = 0; start < bytes->size();) {
    ++lineNumber;
    const std::size_t end = bytes->find('\n', start);
    const std::string_view text = std::string_view(*bytes).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? bytes->size() : end + 1;
    if (end == std::string::npos) {
      // Every line is written with its line break in one piece: without one it was cut.
      contents.notes.push_back("Import journal \"" + path_ + "\": its last line (line " +
                               std::to_string(lineNumber) +
                               ") is incomplete, probably cut by a crash, and was ignored");
      break;
    }
    // Empty lines, such as those CheckWritable appends, are passed over without being counted as
    // unreadable, though they still advance lineNumber.
    if (text.empty()) {
      continue;
    }
    if (std::optional<JournalLine> line = Parse(text)) {
      contents.lines.push_back(std::move(*line));
    } else if (unreadable++ == 0) {
      firstUnreadable = lineNumber;
    }
  }
  if (unreadable > 0) {
    contents.notes.insert(contents.notes.begin(),
                          "Import journal \"" + path_ + "\": " + std::to_string(unreadable) +
                              (unreadable == 1 ? " line" : " lines") + " cannot be read and " +
                              (unreadable == 1 ? "was" : "were") + " ignored (the first is line " +
                              std::to_string(firstUnreadable) + ")");
  }
  return contents;
}

// The whole line is formatted first and handed to AppendOwnLine in one call, without a line break
// of its own.
Status ImportJournal::Append(const JournalTarget& target, const JournalItem& source,
                             const std::string& uid, const std::string& id,
                             const std::string& modified, bool withoutPicture) const {
  JournalLine line;
  line.modified = modified;
  line.withoutPicture = withoutPicture;
  line.target = target;
  line.source = source;
  line.uid = uid;
  line.id = id;
  // The time is taken from the clock when Append runs, not from any time the caller passes.
  line.time = TimeText(clock_());
  return AppendOwnLine(path_, Format(line));
}

Status ImportJournal::CheckWritable() const {
  // Appending the empty text writes an empty line, which Read skips; unlike Append's, this failure
  // text is wrapped with the path.
  if (const Status appended = AppendOwnLine(path_, ""); !appended) {
    return Fail(ErrorKind::File, "Cannot write the file \"" + path_ + "\": " + appended.text());
  }
  return Ok();
}

Result<std::size_t> ImportJournal::Forget(const JournalTarget& target) const {
  const Result<std::optional<std::string>> read = ReadOwnFile(path_);
  if (!read) {
    return read.failure();
  }
  const std::optional<std::string>& bytes = *read;
  if (!bytes) {
    return std::size_t{0};
  }
  std::string kept;
  std::size_t dropped = 0;
  // Unlike Read, a last line without a break is still parsed and, if kept, is written back with a
  // break. Lines that fail to parse are kept as they are, and empty lines are left out of the
  // rewritten text.
  for (std::size_t start = 0; start < bytes->size();) {
    std::size_t end = bytes->find('\n', start);
    if (end == std::string::npos) {
      end = bytes->size();
    }
    const std::string_view text = std::string_view(*bytes).substr(start, end - start);
    start = end + 1;
    const std::optional<JournalLine> line = Parse(text);
    if (line && SameTarget(line->target, target)) {
      ++dropped;
    } else if (!text.empty()) {
      kept.append(text);
      kept += '\n';
    }
  }
  // The file is rewritten only when something was dropped, so a Forget that matches nothing leaves
  // it byte for byte, empty lines and a cut last line included.
  if (dropped > 0) {
    if (const Status replaced = ReplaceOwnFile(path_, kept); !replaced) {
      return replaced.failure();
    }
  }
  return dropped;
}

JournalIndex::JournalIndex(const JournalContents& contents, const JournalTarget& target) {
  // The canonical form once, not once per line: a journal may hold many thousand lines.
  const std::string server = CanonicalServer(target.server);
  // Remembers for each server spelling whether it canonicalizes to the target's server, so
  // CanonicalServer runs once per distinct spelling.
  std::map<std::string, bool> sameServer;
  for (const JournalLine& line : contents.lines) {
    // Lines without an EntryID are never indexed; Find returns nullptr for such items as well.
    if (line.target.account != target.account || line.target.container != target.container ||
        line.source.item.entryId.empty()) {
      continue;
    }
    auto known = sameServer.find(line.target.server);
    if (known == sameServer.end()) {
      known = sameServer.emplace(line.target.server, CanonicalServer(line.target.server) == server)
                  .first;
    }
    if (known->second) {
      // A later line for the same item overwrites the earlier one, so the index keeps the last
      // line in file order.
      lines_[Key(line.source)] = line;
    }
  }
}

// Kind, store, EntryID and original date joined by NUL bytes; for any kind but Occurrence the date
// is empty, so the key ends with a NUL.
std::string JournalIndex::Key(const JournalItem& item) {
  std::string key(JournalKindName(item.kind));
  for (const std::string* part : {&item.item.storeId, &item.item.entryId, &item.originalDate}) {
    key += '\0';
    key += *part;
  }
  return key;
}

const JournalLine* JournalIndex::Find(const JournalItem& item) const {
  if (item.item.entryId.empty()) {
    return nullptr;
  }
  const auto found = lines_.find(Key(item));
  // The pointer refers into lines_ and stays valid only while the index lives and is not
  // reassigned.
  return found == lines_.end() ? nullptr : &found->second;
}

std::vector<JournalTargetSummary> SummarizeJournal(const JournalContents& contents) {
  // byTarget and items share one key, the canonical server, account and container joined by NUL;
  // summary.target is overwritten by each line.
  std::map<std::string, JournalTargetSummary> byTarget;
  std::map<std::string, std::set<std::string>> items;
  std::map<std::string, std::string> canonical;
  for (const JournalLine& line : contents.lines) {
    // One target however its server was written; it is shown as its latest line writes it.
    auto server = canonical.find(line.target.server);
    if (server == canonical.end()) {
      server = canonical.emplace(line.target.server, CanonicalServer(line.target.server)).first;
    }
    const std::string name =
        server->second + '\0' + line.target.account + '\0' + line.target.container;
    JournalTargetSummary& summary = byTarget[name];
    summary.target = line.target;
    ++summary.lines;
    // first starts empty and takes the smallest time; last starts empty, so any non-empty time is
    // greater, and it ends at the largest.
    if (summary.first.empty() || line.time < summary.first) {
      summary.first = line.time;
    }
    if (line.time > summary.last) {
      summary.last = line.time;
    }
    const JournalItem& s = line.source;
    // The set keeps each item key once, so an item sent three times counts as 3 lines but 1 entry.
    items[name].insert(std::string(JournalKindName(s.kind)) + '\0' + s.item.storeId + '\0' +
                       s.item.entryId + '\0' + s.originalDate);
  }
  std::vector<JournalTargetSummary> summaries;
  for (auto& [name, summary] : byTarget) {
    summary.entries = items[name].size();
    summaries.push_back(std::move(summary));
  }
  // Sorted by TargetText of the spelling shown, not by the canonical key the map used.
  std::sort(summaries.begin(), summaries.end(),
            [](const JournalTargetSummary& a, const JournalTargetSummary& b) {
              return TargetText(a.target) < TargetText(b.target);
            });
  return summaries;
}

// Picks day, month and year from fixed positions, so "YYYY-MM-DDThh:mm:ss" becomes "DD.MM.YYYY"; a
// text shorter than 10 characters is returned unchanged, and a longer one of another shape is cut
// up the same way.
std::string JournalDateText(const std::string& time) {
  if (time.size() < 10) {
    return time;
  }
  return time.substr(8, 2) + "." + time.substr(5, 2) + "." + time.substr(0, 4);
}

}  // namespace ravlen
