/*
 * Writes a storage snapshot as JSON lines to `out`: first every container of the application, then
 * every record passed to the ForEachRecord callback. Account ids are turned into logins through
 * one map read at the start, and a picture is reduced to its size and hash. DumpConnections reads
 * the counter that StandinService::ConnectionAccepted keeps up to date.
 */
#include "dump.h"

#include "json.h"
#include "secrets.h"
#include "service.h"
#include "storage.h"

namespace zelmo_standin {

void DumpConnections(Storage& storage, std::ostream& out) {
  Json line = Json::object();
  line["kind"] = "connections";
  line["accepted"] = storage.Counter(kConnectionsCounter);
  out << Compact(line) << '\n';
}

void DumpStorage(Storage& storage, std::string_view application, std::ostream& out) {
  const auto logins = storage.AccountLogins();
  // An id with no known login is written as null.
  auto loginOf = [&](const std::string& id) -> Json {
    auto it = logins.find(id);
    return it == logins.end() ? Json(nullptr) : Json(it->second);
  };
  for (const Container& c : storage.AllContainers(application)) {
    Json line = Json::object();
    line["kind"] = "container";
    line["application"] = c.application;
    line["id"] = c.id;
    line["name"] = c.name;
    line["type"] = c.type;
    // An empty ownerId gives null without a map lookup.
    line["owner"] = c.ownerId.empty() ? Json(nullptr) : loginOf(c.ownerId);
    line["is_deleted"] = c.isDeleted ? 1 : 0;
    line["addGrant"] = c.grants.add;
    out << Compact(line) << '\n';
  }
  storage.ForEachRecord(application, [&](const StoredRecord& r) {
    Json line = Json::object();
    line["kind"] = "record";
    line["application"] = r.application;
    line["id"] = r.id;
    line["container"] = r.containerName;
    line["account"] = loginOf(r.accountId);
    if (!r.uid.empty()) {
      line["uid"] = r.uid;
    }
    if (!r.seriesUid.empty()) {
      line["series_uid"] = r.seriesUid;
    }
    if (r.deleteInstance) {
      line["deleteInstance"] = *r.deleteInstance;
    }
    if (r.deleteAllFollowing) {
      line["deleteAllFollowing"] = *r.deleteAllFollowing;
    }
    if (r.picture) {
      line["picture"] = Json{{"size", r.picture->size()}, {"sha256", Sha256Hex(*r.picture)}};
    }
    // The stored record text is parsed again, so it nests as JSON rather than as a quoted string.
    // Text that fails to parse throws out of the dump.
    line["record"] = Json::parse(r.data);
    out << Compact(line) << '\n';
  });
}

}  // namespace zelmo_standin
