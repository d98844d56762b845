// The server methods. Each runs under the service's lock with the caller's session checked;
// Login, which needs no session, locks only around what it shares.
#include <unordered_map>

#include "records.h"
#include "secrets.h"
#include "service.h"

namespace zelmo_standin {

namespace {

// Returns a reference into params, so it is valid only as long as params is. A missing key is
// reported with -32602, the JSON-RPC code for invalid params.
const Json& Param(const Json& params, const char* key) {
  auto it = params.find(key);
  if (it == params.end()) {
    throw RpcError{-32602, std::string("Invalid params: \"") + key + "\" is missing"};
  }
  return *it;
}

// A value of the wrong type, such as 5 where a text is wanted, raises the same -32602 error as a
// missing one.
std::string TextParam(const Json& params, const char* key) {
  const Json& value = Param(params, key);
  if (!value.is_string()) {
    throw RpcError{-32602, std::string("Invalid params: \"") + key + "\" must be a text"};
  }
  return value.get<std::string>();
}

bool BoolParam(const Json& params, const char* key) {
  const Json& value = Param(params, key);
  if (!value.is_boolean()) {
    throw RpcError{-32602, std::string("Invalid params: \"") + key + "\" must be true or false"};
  }
  return value.get<bool>();
}

// The record is returned by reference and not copied; callers keep it only while params lives.
const Json& RecordParam(const Json& params) {
  const Json& value = Param(params, "recordData");
  if (!value.is_object()) {
    throw RpcError{-32602, "Invalid params: \"recordData\" must be a JSON object"};
  }
  return value;
}

// The record checks return an empty text when they pass; any other text becomes the message of the
// error.
void Require(const std::string& problem) {
  if (!problem.empty()) {
    throw RpcError{-32602, "Invalid record: " + problem};
  }
}

// Gives a received record a new id and places it in the account's container, as received.
void PlaceRecord(StoredRecord& stored, const Json& received, const Container& container,
                 const Session& session) {
  // The stored data is the compact text of the record as received, so its members keep their
  // received order. The owning account comes from the session, never from the record.
  stored.id = RandomHex(20);
  stored.application = container.application;
  stored.containerId = container.id;
  stored.accountId = session.accountId;
  stored.data = Compact(received);
}

std::string ApplicationParam(const Json& params) {
  std::string application = TextParam(params, "application");
  if (!IsApplication(application)) {
    throw RpcError{-32602, "Invalid params: unknown application \"" + application + "\""};
  }
  return application;
}

std::string ContainerTypeParam(const Json& params) {
  std::string type = TextParam(params, "containerType");
  // The comparison is exact, so "Personal" is rejected.
  if (type != "personal" && type != "shared") {
    throw RpcError{-32602, "Invalid params: \"containerType\" must be personal or shared"};
  }
  return type;
}

Json ContainerJson(const Container& c) {
  Json json = Json::object();
  json["id"] = c.id;
  json["name"] = c.name;
  json["type"] = c.type;
  json["application"] = c.application;
  // An empty owner id is sent as JSON null and not as "".
  json["owner_id"] = c.ownerId.empty() ? Json(nullptr) : Json(c.ownerId);
  // Sent as the number 1 or 0, not as a JSON boolean.
  json["is_deleted"] = c.isDeleted ? 1 : 0;
  json["account_grants"] = Json{{"readGrant", c.grants.read},
                                {"addGrant", c.grants.add},
                                {"editGrant", c.grants.edit},
                                {"deleteGrant", c.grants.remove},
                                {"adminGrant", c.grants.admin}};
  return json;
}

// The release text starts with year and month ("2013.03.1"); anything else has no date.
std::string ReleaseTime(const std::string& release) {
  // Worked example: "2013.03.1" has a size of 9, a dot at index 4, digits before it and "03" after
  // it, so it gives "2013-03-01 00:00:00". "2013.3.1" fails because "3." is not two digits, and it
  // gives "".
  if (release.size() >= 7 && release[4] == '.' && release.find_first_not_of("0123456789") == 4 &&
      release.substr(5, 2).find_first_not_of("0123456789") == std::string::npos) {
    return release.substr(0, 4) + "-" + release.substr(5, 2) + "-01 00:00:00";
  }
  return "";
}

}  // namespace

// The table is built once on the first call. An unknown name yields nullptr, and the caller
// decides how to answer it.
StandinService::Method StandinService::FindMethod(const std::string& name) {
  static const std::unordered_map<std::string, Method> kMethods = {
      {"Zelmobase.login", &StandinService::Login},
      {"Zelmobase.logout", &StandinService::Logout},
      {"Zelmobase.getRegistryData", &StandinService::GetRegistryData},
      {"Zelmobase_Container.getContainer", &StandinService::GetContainer},
      {"Zelmobase_Container.addContainer", &StandinService::AddContainer},
      {"Addressbook.saveContact", &StandinService::SaveContact},
      {"Calendar.saveEvent", &StandinService::SaveEvent},
      {"Calendar.createRecurException", &StandinService::CreateRecurException},
      {"Tasks.saveTask", &StandinService::SaveTask},
  };
  auto it = kMethods.find(name);
  return it == kMethods.end() ? nullptr : it->second;
}

// The account is looked up under the lock, the password is checked outside it, and the session is
// opened under the lock again. The reply names the attempted username even when the login fails.
Json StandinService::Login(const Json& params, Context& context) {
  const std::string username = TextParam(params, "username");
  const std::string password = TextParam(params, "password");
  context.reply->account = username;
  std::optional<Account> account;
  {
    std::lock_guard lock(mutex_);
    account = storage_.FindAccount(username);
  }
  // For an unknown user the password is checked against dummyPassword_, so an unknown user and a
  // wrong password take the same path and get the same message.
  const bool valid = VerifyPassword(password, account ? account->password : dummyPassword_);
  if (!account || !valid) {
    context.reply->outcome = "login failed";
    return Json{{"success", false}, {"errorMessage", "Wrong username or password!"}};
  }
  Session session{account->id, account->login, RandomHex(20)};
  // Copied here because the session is moved into the session table below.
  const std::string jsonKey = session.jsonKey;
  std::string cookie;
  {
    std::lock_guard lock(mutex_);
    cookie = sessions_.Open(std::move(session), config_.now());
  }
  // The cookie is valid for every path and is marked HttpOnly.
  context.reply->setCookie = std::string(kSessionCookie) + "=" + cookie + "; Path=/; HttpOnly";
  Json result = Json::object();
  result["success"] = true;
  result["welcomeMessage"] = "Willkommen, " + account->displayName + "!";
  result["jsonKey"] = jsonKey;
  result["account"] = Json{{"accountId", account->id},
                           {"accountLoginName", account->login},
                           {"accountDisplayName", account->displayName},
                           {"contact_id", account->contactId}};
  return result;
}

Json StandinService::Logout(const Json&, Context& context) {
  // Closes the session named by the request's cookie and clears the context's pointer, which no
  // longer names an open session.
  sessions_.Close(context.cookie);
  context.session = nullptr;
  return Json{{"success", true}};
}

Json StandinService::GetRegistryData(const Json&, Context&) {
  Json version = Json::object();
  version["buildType"] = "RELEASE";
  version["codeName"] = "Standin";
  version["packageString"] = config_.release;
  version["releaseTime"] = ReleaseTime(config_.release);
  // The first 40 characters of the SHA-256 of the release text, so this value changes only when
  // the release changes.
  version["filesHash"] = Sha256Hex(config_.release).substr(0, 40);
  return Json{{"version", version}};
}

Json StandinService::GetContainer(const Json& params, Context& context) {
  const std::string application = ApplicationParam(params);
  const std::string type = ContainerTypeParam(params);
  const std::string owner = TextParam(params, "owner");
  Json list = Json::array();
  for (const Container& c :
       storage_.ListContainers(application, type, owner, context.session->accountId)) {
    list.push_back(ContainerJson(c));
  }
  return list;
}

Json StandinService::AddContainer(const Json& params, Context& context) {
  const std::string application = ApplicationParam(params);
  const std::string name = TextParam(params, "name");
  const std::string type = ContainerTypeParam(params);
  // A name made only of spaces, tabs or line breaks, or an empty name, is rejected with -32000.
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) {
    throw RpcError{-32000, "The container needs a name."};
  }
  return ContainerJson(storage_.AddContainer(application, name, type, context.session->accountId));
}

// The lookup is limited to the session's account, and a deleted container counts as not found. The
// container must belong to the given application and grant adding. A copy is returned.
Container StandinService::WritableContainer(const Json& record, std::string_view application,
                                            const Session& session) {
  const std::string id = ContainerIdOf(record);
  const auto container = storage_.FindContainer(id, session.accountId);
  if (!container || container->isDeleted) {
    throw RpcError{-32000, "Container not found: " + id};
  }
  if (container->application != application) {
    throw RpcError{-32000, "Container \"" + container->name + "\" does not belong to " +
                               std::string(application)};
  }
  if (!container->grants.add) {
    throw RpcError{-32000, "You are not allowed to add records to \"" + container->name + "\""};
  }
  return *container;
}

Json StandinService::SaveContact(const Json& params, Context& context) {
  const Json& received = RecordParam(params);
  const bool duplicateCheck = BoolParam(params, "duplicateCheck");
  Require(CheckContactRecord(received));
  const Session& session = *context.session;
  const Container container = WritableContainer(received, "Addressbook", session);

  StoredRecord stored;
  // Old uploads are dropped first, so an expired upload cannot be used as a photo.
  DropOldUploads();
  auto photo = received.find("jpegphoto");
  // An empty "jpegphoto" means the contact has no photo.
  if (photo != received.end() && !photo->get_ref<const std::string&>().empty()) {
    const auto fileId = TempFileIdOf(photo->get<std::string>());
    if (!fileId) {
      throw RpcError{-32000, "\"jpegphoto\" does not name an uploaded file"};
    }
    const auto file = storage_.FindTempFile(*fileId, session.accountId);
    if (!file) {
      throw RpcError{-32000, "\"jpegphoto\" names an unknown uploaded file: " + *fileId};
    }
    stored.picture = file->data;
  }

  // The duplicate lookup and the insert run inside one transaction, which is committed only after
  // AddRecord.
  SqliteTransaction transaction(storage_.db());
  // The key is stored even when the check is off, so that later checked saves can find this
  // contact.
  stored.dupKey = ContactDuplicateKey(received);
  if (duplicateCheck) {
    if (const auto duplicate = storage_.FindDuplicate(container.id, stored.dupKey)) {
      // The web client shows these messages as HTML, hence the entity for the quotes.
      throw RpcError{629, "Duplicate contact: &quot;" +
                              ContactDisplayName(Json::parse(duplicate->data)) +
                              "&quot; is already in this address book."};
    }
  }
  PlaceRecord(stored, received, container, session);
  storage_.AddRecord(stored);
  transaction.Commit();

  // The answer echoes the record as received. With ordered_json an "id" that is not there yet is
  // added as the last member; one that is already there is replaced where it stands.
  Json answer = received;
  answer["id"] = stored.id;
  return answer;
}

Json StandinService::SaveEvent(const Json& params, Context& context) {
  const Json& received = RecordParam(params);
  BoolParam(params, "checkBusyConflicts");
  Require(CheckEventRecord(received));
  const Session& session = *context.session;
  const Container container = WritableContainer(received, "Calendar", session);

  SqliteTransaction transaction(storage_.db());
  StoredRecord stored;
  PlaceRecord(stored, received, container, session);
  // Each new event gets a fresh uid of its own, separate from its id.
  stored.uid = RandomHex(20);
  storage_.AddRecord(stored);
  transaction.Commit();

  Json answer = received;
  answer["id"] = stored.id;
  answer["uid"] = stored.uid;
  return answer;
}

Json StandinService::CreateRecurException(const Json& params, Context& context) {
  const Json& received = RecordParam(params);
  StoredRecord stored;
  // Both delete flags are read and stored on the new record as given.
  stored.deleteInstance = BoolParam(params, "deleteInstance");
  stored.deleteAllFollowing = BoolParam(params, "deleteAllFollowing");
  BoolParam(params, "checkBusyConflicts");
  Require(CheckRecurExceptionRecord(received));
  const Session& session = *context.session;
  const Container container = WritableContainer(received, "Calendar", session);

  SqliteTransaction transaction(storage_.db());
  const std::string uid = received["uid"].get<std::string>();
  const auto series = storage_.FindSeries(uid);
  // A series whose container the caller's account cannot find is reported the same way as a series
  // that does not exist.
  if (!series || !storage_.FindContainer(series->containerId, session.accountId)) {
    throw RpcError{-32000, "No event series with the uid " + uid};
  }
  const Json seriesRecord = Json::parse(series->data);
  // A record without an object "rrule" is not a series, so it cannot take exceptions.
  if (!seriesRecord.contains("rrule") || !seriesRecord["rrule"].is_object()) {
    throw RpcError{-32000, "The event with the uid " + uid + " is not a series"};
  }
  // A changed occurrence keeps the uid of its series, so the next one can name it again.
  PlaceRecord(stored, received, container, session);
  stored.uid = uid;
  stored.seriesUid = uid;
  storage_.AddRecord(stored);
  transaction.Commit();

  Json answer = received;
  answer["id"] = stored.id;
  answer["uid"] = stored.uid;
  return answer;
}

// The simplest save: it checks the record, finds a writable "Tasks" container, and inserts in one
// transaction, with no uid and no duplicate check.
Json StandinService::SaveTask(const Json& params, Context& context) {
  const Json& received = RecordParam(params);
  Require(CheckTaskRecord(received));
  const Session& session = *context.session;
  const Container container = WritableContainer(received, "Tasks", session);

  SqliteTransaction transaction(storage_.db());
  StoredRecord stored;
  PlaceRecord(stored, received, container, session);
  storage_.AddRecord(stored);
  transaction.Commit();

  Json answer = received;
  answer["id"] = stored.id;
  return answer;
}

}  // namespace zelmo_standin
