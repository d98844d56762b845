/*
 * Queries the server for the containers of one application and type, and turns its JSON answer
 * into ContainerPairs plus the list box text. ListContainers sends the query through
 * QueryContainers and hands the answer to BuildContainerList. BuildContainerList checks every
 * element before it keeps any, so a malformed answer throws EContainerListError and the caller's
 * list stays untouched. The helpers Refuse, Member, IsDeleted and IdText each return a checked
 * value or throw with the element's index. OneLine keeps every name to a single list box line.
 */
#include "core/container_list.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace ravlen {
namespace {

using nlohmann::json;

// Marked noreturn so that IsDeleted and IdText can end with a call to it and need no return after
// it; the index is the element's position in the answer's array, counted from 0.
[[noreturn]] void Refuse(std::size_t index, const std::string& what) {
  throw EContainerListError("The server's folder list cannot be read: element " +
                            std::to_string(index) + " " + what);
}

// Returns a reference into `object`, valid only while that JSON value lives; a missing key throws
// instead of giving a default, so callers never see an absent member.
const json& Member(const json& object, const char* key, std::size_t index) {
  const auto it = object.find(key);
  if (it == object.end())
    Refuse(index, std::string("has no \"") + key + "\"");
  return *it;
}

// "is_deleted" comes as a number, a numeric text or a truth value, depending on the server.
bool IsDeleted(const json& value, std::size_t index) {
  if (value.is_boolean())
    return value.get<bool>();
  // A floating number such as 1.0 is not an integer here and ends in Refuse.
  if (value.is_number_integer())
    return value.get<std::int64_t>() != 0;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    std::int64_t number = 0;
    const char* const end = text.data() + text.size();
    // from_chars takes an optional minus but no plus or spaces, and the value counts only if it
    // used the whole text: "1" gives true, "0" false, while "1x", " 1", "" or a value too large
    // for int64 fall through to Refuse.
    const auto [ptr, ec] = std::from_chars(text.data(), end, number);
    if (!text.empty() && ec == std::errc() && ptr == end)
      return number != 0;
  }
  Refuse(index, "has an \"is_deleted\" that is no integer: " + value.dump());
}

// An id may come as a text or as a whole number.
std::string IdText(const json& value, std::size_t index) {
  if (value.is_string())
    return value.get<std::string>();
  // dump of an integer writes its plain decimal digits, so 42 and "42" give the same id text.
  if (value.is_number_integer())
    return value.dump();
  Refuse(index, "has an \"id\" that is no text: " + value.dump());
}

// One line per container: a line break inside a name would shift every later line against its
// pair, and the import would go into another folder than the one the user picked.
std::string OneLine(std::string name) {
  // Each CR or LF becomes one space, so the name keeps its length: "a\r\nb" becomes "a  b".
  for (char& c : name) {
    if (c == '\n' || c == '\r')
      c = ' ';
  }
  return name;
}

}  // namespace

std::string_view ContainerTypeName(ContainerType type) {
  return type == ContainerType::Personal ? "personal" : "shared";
}

std::string_view RightsText(ContainerRights rights) {
  return rights == ContainerRights::Add ? "add" : "";
}

Result<std::string> QueryContainers(ZelmoServer& server, DataKind tab, ContainerType type) {
  // Personal containers are asked for with the account's id as owner; shared ones with the owner
  // text "false".
  const std::string owner = type == ContainerType::Personal ? server.accountId() : "false";
  return server.GetContainer(ApplicationName(tab), std::string(ContainerTypeName(type)), owner);
}

std::string FolderWords(DataKind tab, ContainerType type) {
  // For Addressbook and Shared this gives "shared Addressbook folder"; ListContainers adds an "s"
  // for the plural.
  return std::string(ContainerTypeName(type)) + " " + ApplicationName(tab) + " folder";
}

ContainerList ListContainers(ZelmoServer& server, DataKind tab, ContainerType type,
                             bool showDeleted) {
  const Result<std::string> result = QueryContainers(server, tab, type);
  // A failed query passes its own ErrorKind on; only an answer that cannot be read gets the
  // default kind Data.
  if (!result) {
    throw EContainerListError("cannot list the " + FolderWords(tab, type) + "s: " + result.text(),
                              result.kind());
  }
  ContainerList containers;
  BuildContainerList(*result, containers, showDeleted);
  return containers;
}

std::string BuildContainerList(const std::string& resultJson, ContainerList& containers,
                               bool showDeleted) {
  // With exceptions off, invalid JSON yields a discarded value instead of throwing, so every bad
  // answer ends in EContainerListError; an empty text is discarded too and gets its own message.
  const json list = json::parse(resultJson, nullptr, false);
  if (list.is_discarded() || !list.is_array()) {
    throw EContainerListError(resultJson.empty()
                                  ? std::string("The server sent no folder list")
                                  : "The server's folder list is no JSON array: " + resultJson);
  }
  // Pairs are gathered in `added` and appended only after the loop, so a throw at any element
  // leaves `containers` as it was.
  ContainerList added;
  std::string lines;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json& element = list[i];
    if (!element.is_object())
      Refuse(i, "is no object: " + element.dump());
    const std::string id = IdText(Member(element, "id", i), i);
    const json& name = Member(element, "name", i);
    if (!name.is_string())
      Refuse(i, "has a \"name\" that is no text: " + name.dump());
    // Every member is checked before the deleted filter, so a hidden deleted element with a bad
    // member still makes the whole answer fail.
    const bool deleted = IsDeleted(Member(element, "is_deleted", i), i);
    const json& grants = Member(element, "account_grants", i);
    if (!grants.is_object())
      Refuse(i, "has \"account_grants\" that are no object: " + grants.dump());
    const json& addGrant = Member(grants, "addGrant", i);
    if (!addGrant.is_boolean())
      Refuse(i, "has an \"addGrant\" that is no truth value: " + addGrant.dump());
    // A skipped element adds neither a pair nor a line, which keeps line i of the text paired with
    // the i-th added pair.
    if (deleted && !showDeleted)
      continue;
    ContainerPair pair{id, addGrant.get<bool>() ? ContainerRights::Add : ContainerRights::None,
                       OneLine(name.get<std::string>()), deleted};
    // Two listed names "a" and "b" give "a\nb\n": one line per added pair, each ending in a line
    // feed.
    lines += pair.name + "\n";
    added.push_back(std::move(pair));
  }
  containers.insert(containers.end(), added.begin(), added.end());
  return lines;
}

}  // namespace ravlen
