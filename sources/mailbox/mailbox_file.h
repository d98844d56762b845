#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// A mailbox file, loaded once and never changed afterwards: the stand-in's objects point into
// its JSON document instead of copying items.
namespace ravlen::standin {

using Json = nlohmann::json;

struct Store {
  std::string storeId;
  std::string name;
  const Json* folders = nullptr;  // the array of the folders below the root; null for none
};

struct Mailbox {
  std::string path;  // as given, for messages
  std::filesystem::path directory;
  Json document;
  std::string version;
  int majorVersion = 0;
  std::vector<Store> stores;
  // The names resolved so far per object type ("type name"), for counting calls as COM pays
  // them: a name known for a type costs no further lookup.
  mutable std::set<std::string> resolvedNames;
  // The calls made on the objects of this mailbox, counted as described there.
  mutable std::uint64_t calls = 0;
};

// Reads, parses and checks the file's structure; values inside items are checked when read.
// Throws EOleException naming the file and the problem.
std::shared_ptr<const Mailbox> LoadMailbox(const std::string& path);

// The major version of a version text: its digits before the first "."; 0 when there are none.
int MajorVersion(std::string_view version);

std::filesystem::path PathFromUtf8(const std::string& path);

// Reads a whole regular file; the reason on failure.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

// Reads a file that the mailbox names by a path relative to its own folder. Only files inside
// that folder are read, also after following links: a crafted mailbox must not make the import
// upload any other file the user can read. The reason on failure.
std::optional<std::string> ReadMailboxFile(const Mailbox& mailbox, const std::string& path,
                                           std::string& bytes);

// Names compared as Outlook compares them: letter case ignored (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters).
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace ravlen::standin
