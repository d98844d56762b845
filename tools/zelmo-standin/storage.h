#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "secrets.h"
#include "sqlite_db.h"

namespace zelmo_standin {

// The three kinds of data the server keeps, as its clients name them.
inline constexpr std::string_view kApplications[] = {"Addressbook", "Calendar", "Tasks"};
bool IsApplication(std::string_view name);

struct Account {
  std::string id, login, displayName, contactId;
  PasswordHash password;
};

struct Grants {
  bool read = false, add = false, edit = false, remove = false, admin = false;
};

struct Container {
  std::string id, application, name, type, ownerId;
  bool isDeleted = false;
  Grants grants;  // what the asking account may do; for the dump, what its owner may do
};

struct TempFile {
  std::string id, accountId, name, type, time, data;
  int64_t created = 0;  // seconds since 1970
};

struct StoredRecord {
  std::string id, application, containerId, accountId;
  std::string uid;        // events only
  std::string seriesUid;  // changed occurrences only: the uid of their series
  std::string dupKey;     // contacts only: what the duplicate check compares
  std::optional<std::string> picture;
  std::optional<bool> deleteInstance, deleteAllFollowing;
  std::string data;           // the record as received, compact JSON
  std::string containerName;  // filled when read back
};

// Everything the stand-in keeps, in one SQLite database. Not thread-safe: the caller serialises.
class Storage {
 public:
  // An empty file name keeps everything in memory for the life of the object.
  explicit Storage(const std::string& file, bool readOnly = false);

  // Creates the account with its personal containers, or updates name and password of an
  // existing one (so a restart with --db can change them).
  Account EnsureAccount(std::string_view login, std::string_view displayName,
                        const PasswordHash& password);
  std::optional<Account> FindAccount(std::string_view login);
  // Login names by account id.
  std::map<std::string, std::string> AccountLogins();

  // Counts the server keeps about itself, such as the connections of its current run.
  void SetCounter(std::string_view name, int64_t value);
  int64_t Counter(std::string_view name);  // 0 when never set

  // Personal containers of `ownerId` or all shared ones, as `accountId` sees them.
  std::vector<Container> ListContainers(std::string_view application, std::string_view type,
                                        std::string_view ownerId, std::string_view accountId);
  // A container that `accountId` can see, deleted ones included.
  std::optional<Container> FindContainer(std::string_view id, std::string_view accountId);
  Container AddContainer(std::string_view application, std::string_view name, std::string_view type,
                         std::string_view accountId);
  // Every container of one application (all when empty), in creation order.
  std::vector<Container> AllContainers(std::string_view application);

  void AddTempFile(const TempFile& file);
  std::optional<TempFile> FindTempFile(std::string_view id, std::string_view accountId);
  void DropTempFilesBefore(int64_t created);

  std::optional<StoredRecord> FindDuplicate(std::string_view containerId, std::string_view dupKey);
  // The event that started a series with this uid (not one of its changed occurrences).
  std::optional<StoredRecord> FindSeries(std::string_view uid);
  void AddRecord(const StoredRecord& record);
  void ForEachRecord(std::string_view application,
                     const std::function<void(const StoredRecord&)>& visit);

  SqliteDb& db() { return db_; }

 private:
  void CreateSchema();
  void SeedSharedContainers();
  std::string InsertContainer(std::string_view application, std::string_view name,
                              std::string_view type, std::string_view ownerId, bool isDeleted,
                              const Grants& grants);

  SqliteDb db_;
};

}  // namespace zelmo_standin
