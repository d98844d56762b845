#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

// A mailbox file, loaded once and never changed afterwards: the stand-in's objects point into
// its JSON document instead of copying items.
namespace ravlen::mailbox {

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
};

// Reads, parses and checks the file's structure; values inside items are checked when read.
// A file that cannot be read is a File failure, one that is no mailbox a Data failure, each
// naming the file and the problem.
Result<std::shared_ptr<const Mailbox>> LoadMailbox(const std::string& path);

// The major version of a version text: its digits before the first "."; 0 when there are none.
int MajorVersion(std::string_view version);

// The bytes of a file that the mailbox names by a path relative to its own folder. Only files
// inside that folder are read, also after following links: a crafted mailbox must not make the
// import upload any other file the user can read. A file error naming why not.
Result<std::string> ReadMailboxFile(const Mailbox& mailbox, const std::string& path);

}  // namespace ravlen::mailbox
