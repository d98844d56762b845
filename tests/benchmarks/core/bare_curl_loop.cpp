/*
 * Runs the import's requests through one libcurl easy handle, as a baseline for the import run.
 * The constructor sets up the handle once, and every later call reuses it, with its connection and
 * cookies. Login must come first: it stores the JSON key that Post adds to later JSON calls and
 * the account ids that PersonalTarget and PrepareEntry use. Send sends each entry by its kind
 * through Rpc and Post. Between entries it carries state: a picture's id and time go to the
 * contact after it, and a series' uid goes to its changed occurrences.
 */
#include "bare_curl_loop.h"

#include <curl/curl.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "reader/item_entry.h"
#include "tests/support/temp_folder.h"
#include "zelmo/date_text.h"

namespace ravlen_bench {
namespace {

using nlohmann::json;

// libcurl write callback that appends each chunk to the std::string given as CURLOPT_WRITEDATA;
// returning any count other than size * count would make libcurl abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Keeps the text after the last '/' or '\\', so "pics/sub\\a.jpg" gives "a.jpg"; a path with
// neither separator comes back unchanged.
std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The JSON "result" of an answer, or a null value.
json ResultOf(const std::optional<std::string>& answer) {
  if (!answer) {
    return nullptr;
  }
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so it
  // also yields null rather than throwing.
  const json parsed = json::parse(*answer, nullptr, false);
  return parsed.is_object() && parsed.contains("result") ? parsed["result"] : json(nullptr);
}

}  // namespace

// Owns the easy handle and frees it on destruction; keeping it in the .cpp spares the header any
// curl include.
struct BareCurlLoop::Handle {
  CURL* curl = curl_easy_init();
  ~Handle() { curl_easy_cleanup(curl); }
};

BareCurlLoop::BareCurlLoop(std::string url, std::string caFile)
    : handle_(std::make_unique<Handle>()), url_(std::move(url)), caFile_(std::move(caFile)) {
  CURL* h = handle_->curl;
  // An empty file name turns the cookie engine on without reading a file, so the session cookie
  // set at login goes out with every later request.
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // the session cookie, in libcurl's own store
  // One kept HTTP/1.1 connection, as the client keeps it.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
  // With a CA file, only that file is trusted: clearing CAPATH keeps a default certificate
  // directory out of the check.
  if (!caFile_.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
}

BareCurlLoop::~BareCurlLoop() = default;

std::optional<std::string> BareCurlLoop::Post(const std::string& url, const std::string& body,
                                              bool upload, const std::string& fileName) {
  CURL* h = handle_->curl;
  curl_slist* headers = nullptr;
  // "Expect:" with no value stops libcurl from sending Expect: 100-continue on larger bodies,
  // which would cost an extra round trip before the body goes out.
  std::vector<std::string> lines = {"Expect:"};
  if (upload) {
    lines.insert(lines.end(), {"Content-Type: application/x-www-form-urlencoded",
                               "X-File-Name: " + fileName, "X-File-Type: image/jpeg",
                               "X-Requested-With: XMLHttpRequest", "X-Zelmo20-Request-Type: HTTP"});
  } else {
    lines.insert(lines.end(),
                 {"Content-Type: application/json; charset=UTF-8", "X-Zelmo20-Request-Type: JSON"});
    if (!jsonKey_.empty()) {
      lines.push_back("X-Zelmo20-JsonKey: " + jsonKey_);
    }
  }
  for (const std::string& line : lines) {
    headers = curl_slist_append(headers, line.c_str());
  }
  std::string answer;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  // The size is given explicitly so binary picture bytes are not cut at their first zero byte;
  // POSTFIELDS is not copied, and body outlives the synchronous perform.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  const CURLcode code = curl_easy_perform(h);
  curl_slist_free_all(headers);
  // Only transport errors give nullopt; an HTTP error status still returns its body.
  if (code != CURLE_OK) {
    return std::nullopt;
  }
  return answer;
}

// params must already be JSON text, since it is pasted in verbatim; every call uses id 999.
std::optional<std::string> BareCurlLoop::Rpc(const std::string& method, const std::string& params) {
  return Post(
      url_,
      "{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"params\":" + params + ",\"id\":999}",
      false, "");
}

bool BareCurlLoop::Login(const std::string& user, const std::string& password) {
  const json result =
      ResultOf(Rpc("Zelmobase.login", json{{"username", user}, {"password", password}}.dump()));
  // value() gives false when "success" is missing, so an answer without it counts as a failed
  // login.
  if (!result.is_object() || result.value("success", false) != true) {
    return false;
  }
  jsonKey_ = result["jsonKey"];
  accountId_ = result["account"]["accountId"];
  contactId_ = result["account"]["contact_id"];
  return true;
}

std::string BareCurlLoop::PersonalTarget(ravlen::DataKind tab) {
  const json result = ResultOf(
      Rpc("Zelmobase_Container.getContainer", json{{"application", ravlen::ApplicationName(tab)},
                                                   {"containerType", "personal"},
                                                   {"owner", accountId_}}
                                                  .dump()));
  // A result that is not an array is treated as an empty list, so the function returns an empty
  // id.
  for (const json& c : result.is_array() ? result : json::array()) {
    if (c["account_grants"]["addGrant"] == true) {
      return c["id"];
    }
  }
  return {};
}

std::size_t BareCurlLoop::Send(const ravlen::TItemList& items, ravlen::DataKind tab,
                               const std::string& target) {
  std::size_t failed = 0;
  std::string pictureId, pictureTime, lastUid;
  bool pictureReady = false;
  for (const ravlen::ItemEntry& entry : items) {
    const ravlen::PreparedEntry prepared =
        ravlen::PrepareEntry(entry, tab, target, accountId_, contactId_);
    std::string record = prepared.text;
    json result;
    switch (prepared.kind) {
      case ravlen::EntryKind::Empty:
        continue;
      // A picture is uploaded and counted here on its own; continue skips the null check at the
      // end. A failed upload clears pictureReady, so the following contact is sent without a
      // picture.
      case ravlen::EntryKind::Picture: {
        const auto answer = Post(url_ + "?method=Zelmobase.uploadTempFile",
                                 ravlen::test::ReadFile(record), true, BaseName(record));
        const json parsed = answer ? json::parse(*answer, nullptr, false) : json(nullptr);
        pictureReady = parsed.is_object() && parsed.value("status", "") == "success";
        if (pictureReady) {
          pictureId = parsed["tempFile"]["id"];
          // The server's time text becomes seconds since 1970, with 0 when it cannot be read.
          pictureTime = std::to_string(
              ravlen::SecondsSince1970(parsed["tempFile"]["time"].get<std::string>()).value_or(0));
        }
        failed += pictureReady ? 0 : 1;
        continue;
      }
      case ravlen::EntryKind::Contact:
        if (pictureReady) {
          record = prepared.record.Render({pictureId, pictureTime, std::nullopt});
        } else {
          ravlen::SlotValues withoutPicture;
          withoutPicture.picture = false;
          record = prepared.record.Render(withoutPicture);
        }
        // Reset so that a picture is used only by the contact right after it.
        pictureReady = false;
        result = ResultOf(Rpc("Addressbook.saveContact",
                              "{\"recordData\":" + record + ",\"duplicateCheck\":false}"));
        break;
      case ravlen::EntryKind::Event:
        result = ResultOf(Rpc("Calendar.saveEvent",
                              "{\"recordData\":" + record + ",\"checkBusyConflicts\":false}"));
        lastUid = result.is_object() ? result.value("uid", "") : "";
        break;
      case ravlen::EntryKind::RecurException:
        record = prepared.record.Render({std::nullopt, std::nullopt, lastUid});
        result = ResultOf(Rpc("Calendar.createRecurException",
                              "{\"recordData\":" + record +
                                  ",\"deleteInstance\":false,\"deleteAllFollowing\":false,"
                                  "\"checkBusyConflicts\":false}"));
        if (result.is_object()) {
          // Keeps the previous uid when the answer has none, so later exceptions of the same
          // series still find it.
          lastUid = result.value("uid", lastUid);
        }
        break;
      case ravlen::EntryKind::Task:
        result = ResultOf(Rpc("Tasks.saveTask", "{\"recordData\":" + record + "}"));
        break;
    }
    // A null result counts as one failure, whether the transport failed, the answer did not parse,
    // or it had no "result".
    failed += result.is_null() ? 1 : 0;
  }
  return failed;
}

}  // namespace ravlen_bench
