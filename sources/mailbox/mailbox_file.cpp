#include "sources/mailbox/mailbox_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "base/environment.h"
#include "base/errors.h"

namespace ravlen::mailbox {

namespace {

std::string Describe(const std::string& path) {
  return "The mailbox file \"" + path + "\"";
}

// The check's way out from any depth of the document; LoadMailbox returns it as a failure.
struct NotAMailbox {
  std::string message;
};

[[noreturn]] void Invalid(const Mailbox& mailbox, const std::string& where,
                          const std::string& problem) {
  throw NotAMailbox{Describe(mailbox.path) + " is not a valid mailbox: " + where + " " + problem};
}

const Json* Member(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// The JSON pointer of the object being checked, put together only for a message.
using Where = std::function<std::string()>;

void CheckText(const Mailbox& mailbox, const Json& object, const char* name, const Where& where,
               bool required) {
  const Json* value = Member(object, name);
  if (!value) {
    if (required) {
      const std::string at = where();
      Invalid(mailbox, at.empty() ? "its top level" : at, std::string("has no \"") + name + "\"");
    }
    return;
  }
  if (!value->is_string()) {
    Invalid(mailbox, where() + "/" + name, "must be a text");
  }
}

const Json* CheckArray(const Mailbox& mailbox, const Json& object, const char* name,
                       const Where& where) {
  const Json* value = Member(object, name);
  if (value && !value->is_array()) {
    Invalid(mailbox, where() + "/" + name, "must be an array");
  }
  return value;
}

// Folders nest as deep as the file says, so they are walked without recursion, and a folder's
// pointer is put together only for a message: built at every level, it would make the check
// quadratic in the depth.
void CheckFolders(const Mailbox& mailbox, const Json* folders, const std::string& where) {
  struct FolderArray {
    const Json* array;
    std::size_t parent;  // in arrays; kTop for the store's own
    std::size_t index;   // of the folder, in the parent array, that holds this array
  };
  constexpr std::size_t kTop = static_cast<std::size_t>(-1);
  std::vector<FolderArray> arrays;
  std::vector<std::size_t> pending;
  if (folders) {
    arrays.push_back({folders, kTop, 0});
    pending.push_back(0);
  }
  while (!pending.empty()) {
    const std::size_t a = pending.back();
    pending.pop_back();
    const Json& array = *arrays[a].array;
    for (std::size_t i = 0; i < array.size(); ++i) {
      const Where at = [&arrays, &where, a, i] {
        std::vector<std::size_t> indexes = {i};
        for (std::size_t k = a; arrays[k].parent != kTop; k = arrays[k].parent) {
          indexes.push_back(arrays[k].index);
        }
        std::string pointer = where;
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
          pointer += "/folders/" + std::to_string(*it);
        }
        return pointer;
      };
      const Json& folder = array[i];
      if (!folder.is_object()) {
        Invalid(mailbox, at(), "must be an object (a folder)");
      }
      CheckText(mailbox, folder, "name", at, true);
      if (const Json* type = Member(folder, "defaultItemType")) {
        if (!type->is_number_integer() || type->get<std::int64_t>() < INT32_MIN ||
            type->get<std::int64_t>() > INT32_MAX) {
          Invalid(mailbox, at() + "/defaultItemType", "must be an integer");
        }
      }
      if (const Json* items = CheckArray(mailbox, folder, "items", at)) {
        for (std::size_t k = 0; k < items->size(); ++k) {
          if (!(*items)[k].is_object()) {
            Invalid(mailbox, at() + "/items/" + std::to_string(k), "must be an object (an item)");
          }
        }
      }
      if (const Json* below = CheckArray(mailbox, folder, "folders", at)) {
        arrays.push_back({below, a, i});
        pending.push_back(arrays.size() - 1);
      }
    }
  }
}

void CheckStructure(Mailbox& mailbox) {
  const Json& root = mailbox.document;
  if (!root.is_object()) {
    Invalid(mailbox, "its top level", "must be an object");
  }
  CheckText(
      mailbox, root, "version", [] { return std::string(); }, true);
  mailbox.version = root.at("version").get<std::string>();
  mailbox.majorVersion = MajorVersion(mailbox.version);
  const Json* stores = CheckArray(mailbox, root, "stores", [] { return std::string(); });
  if (!stores) {
    return;
  }
  // The reader reaches a store by its ID alone: a second store of the same ID could never be read.
  std::unordered_map<std::string, std::size_t> storeIds;
  for (std::size_t i = 0; i < stores->size(); ++i) {
    const Json& store = (*stores)[i];
    const std::string at = "/stores/" + std::to_string(i);
    const Where storeAt = [&at] { return at; };
    if (!store.is_object()) {
      Invalid(mailbox, at, "must be an object (a store)");
    }
    CheckText(mailbox, store, "storeId", storeAt, false);
    CheckText(mailbox, store, "name", storeAt, false);
    Store entry;
    const Json* id = Member(store, "storeId");
    entry.storeId = id ? id->get<std::string>() : "store-" + std::to_string(i + 1);
    if (const auto [earlier, added] = storeIds.emplace(entry.storeId, i); !added) {
      Invalid(mailbox, at,
              "has the same store ID \"" + entry.storeId + "\" as /stores/" +
                  std::to_string(earlier->second) + "; every store needs an ID of its own");
    }
    const Json* name = Member(store, "name");
    entry.name = name ? name->get<std::string>() : std::string();
    entry.folders = CheckArray(mailbox, store, "folders", storeAt);
    CheckFolders(mailbox, entry.folders, at);
    mailbox.stores.push_back(std::move(entry));
  }
}

}  // namespace

int MajorVersion(std::string_view version) {
  int major = 0;
  std::size_t digits = 0;
  for (char c : version.substr(0, version.find('.'))) {
    if (c < '0' || c > '9' || ++digits > 6) {
      return 0;
    }
    major = major * 10 + (c - '0');
  }
  return major;
}

namespace {

Status CheckRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) {
    return Fail(ErrorKind::File, error.message());
  }
  if (std::filesystem::is_directory(status)) {
    return Fail(ErrorKind::File, "it is a directory");
  }
  // Anything but a regular file (a FIFO, a device) could block or never end.
  if (!std::filesystem::is_regular_file(status)) {
    return Fail(ErrorKind::File, "it is not a regular file");
  }
  return Ok();
}

Result<std::string> ReadWholeFile(const std::filesystem::path& path) {
  if (Status regular = CheckRegularFile(path); !regular) {
    return regular.failure();
  }
#ifdef _WIN32
  std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
  std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (!file) {
    return Fail(ErrorKind::File, std::strerror(errno));
  }
  std::string bytes;
  std::error_code sizeError;
  const auto size = std::filesystem::file_size(path, sizeError);
  if (!sizeError) {
    bytes.reserve(static_cast<std::size_t>(size));
  }
  char buffer[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, n);
  }
  const bool failed = std::ferror(file) != 0;
  const int readError = errno;
  std::fclose(file);
  if (failed) {
    return Fail(ErrorKind::File, std::strerror(readError));
  }
  return bytes;
}

}  // namespace

Result<std::string> ReadMailboxFile(const Mailbox& mailbox, const std::string& path) {
  const std::filesystem::path relative = PathFromUtf8(path);
  const Failure outside = Fail(ErrorKind::File, "it lies outside the mailbox's folder");
  if (relative.has_root_name() || relative.has_root_directory()) {
    return outside;
  }
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::canonical(
      mailbox.directory.empty() ? std::filesystem::path(".") : mailbox.directory, error);
  if (error) {
    return Fail(ErrorKind::File, error.message());
  }
  const std::filesystem::path file = std::filesystem::canonical(folder / relative, error);
  if (error) {
    return Fail(ErrorKind::File, error.message());
  }
  // Both are canonical: the file lies inside exactly when the folder's parts begin its own.
  const auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  if (end != folder.end() || file == folder) {
    return outside;
  }
  return ReadWholeFile(file);
}

Result<std::shared_ptr<const Mailbox>> LoadMailbox(const std::string& path) {
  auto mailbox = std::make_shared<Mailbox>();
  mailbox->path = path;
  const std::filesystem::path file = PathFromUtf8(path);
  mailbox->directory = file.parent_path();
  const auto cannotRead = [&path](const std::string& reason) {
    return Fail(ErrorKind::File, "Cannot read the mailbox file \"" + path + "\": " + reason);
  };
  if (const Status regular = CheckRegularFile(file); !regular) {
    return cannotRead(regular.text());
  }
  // Parsed straight from the stream: a large mailbox is then held once, as its document, and
  // not also as text.
  std::vector<char> buffer(1 << 20);
  std::ifstream in;
  in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  errno = 0;
  in.open(file, std::ios::binary);
  if (!in) {
    return cannotRead(errno != 0 ? std::strerror(errno) : "it cannot be opened");
  }
  try {
    mailbox->document = Json::parse(in);
  } catch (const Json::parse_error& e) {
    if (in.bad()) {
      return cannotRead("a read error");
    }
    // The library's text reads "[json.exception.parse_error.101] parse error at line 3,
    // column 5: ..."; the part from "line" on is what a reader of the file needs.
    std::string detail = e.what();
    const std::size_t at = detail.find(" at line ");
    if (at != std::string::npos) {
      detail = detail.substr(at + 4);
    }
    return Fail(ErrorKind::Data, Describe(path) + " is not valid JSON: " + detail);
  } catch (const Json::out_of_range& e) {
    // Valid JSON, but a number beyond what a double holds ("... number overflow parsing '1e999'").
    std::string detail = e.what();
    const std::size_t quote = detail.find('\'');
    detail = quote == std::string::npos ? std::string() : detail.substr(quote + 1);
    if (!detail.empty() && detail.back() == '\'') {
      detail.pop_back();
    }
    return Fail(
        ErrorKind::Data,
        Describe(path) + " is not valid JSON: a number no automation value can hold: " + detail);
  }
  try {
    CheckStructure(*mailbox);
  } catch (const NotAMailbox& e) {
    return Fail(ErrorKind::Data, e.message);
  }
  return std::shared_ptr<const Mailbox>(std::move(mailbox));
}

}  // namespace ravlen::mailbox
