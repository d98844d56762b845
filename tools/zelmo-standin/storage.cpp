/*
 * Keeps accounts, containers, uploaded temporary files, named counters and stored records in
 * SQLite through SqliteDb. A writable open sets the journal mode, turns on foreign keys, creates
 * or extends the schema and seeds the shared containers once. A read-only open skips all of that,
 * which is why Counter checks that its table exists. Containers and records are read through fixed
 * column lists whose order ReadContainer and ReadRecord mirror by index. Optional texts are stored
 * as NULL when empty and read back as empty through COALESCE.
 */
#include "storage.h"

#include <algorithm>

namespace zelmo_standin {

namespace {

// Grants run read, add, edit, remove, admin, the same order as the grant columns; kReadOnly allows
// reading only.
constexpr Grants kAllGrants{true, true, true, true, true};
constexpr Grants kReadOnly{true, false, false, false, false};

// Container names per application: personal is created for each new account, and the other three
// once per data file as shared containers.
struct Seed {
  std::string_view application, personal, shared, readOnly, deleted;
};

// Each kind of data starts with a shared container everybody may fill, one that may only be
// read and one that was deleted, so clients meet all three cases.
constexpr Seed kSeeds[] = {
    {"Addressbook", "Persönliches Adressbuch", "Gemeinsame Kontakte", "Firmenverzeichnis",
     "Alte Kontakte"},
    {"Calendar", "Persönlicher Kalender", "Gemeinsamer Kalender", "Feiertage", "Alter Kalender"},
    {"Tasks", "Persönliche Aufgaben", "Gemeinsame Aufgaben", "Vorlagen", "Alte Aufgaben"},
};

// Column order is what ReadContainer reads at indexes 0 to 10; COALESCE turns the NULL owner of a
// shared container into an empty text.
constexpr const char* kContainerColumns =
    "id, application, name, type, COALESCE(owner_id, ''), is_deleted, read_grant, add_grant, "
    "edit_grant, delete_grant, admin_grant";

Container ReadContainer(const SqliteStatement& row) {
  Container c;
  c.id = row.Text(0);
  c.application = row.Text(1);
  c.name = row.Text(2);
  c.type = row.Text(3);
  c.ownerId = row.Text(4);
  c.isDeleted = row.Int(5) != 0;
  c.grants = {row.Int(6) != 0, row.Int(7) != 0, row.Int(8) != 0, row.Int(9) != 0, row.Int(10) != 0};
  return c;
}

// Places the container column list between a prefix and a suffix, e.g. "SELECT " and " FROM
// containers ...".
std::string Sql(std::string_view before, std::string_view after) {
  return std::string(before) + kContainerColumns + std::string(after);
}

// A NULL column gives nullopt, keeping "not set" apart from false; BindFlag writes the same three
// states back.
std::optional<bool> ReadFlag(const SqliteStatement& row, int column) {
  if (row.IsNull(column)) {
    return std::nullopt;
  }
  return row.Int(column) != 0;
}

void BindFlag(SqliteStatement& statement, int index, std::optional<bool> flag) {
  if (flag) {
    statement.Bind(index, static_cast<int64_t>(*flag));
  } else {
    statement.BindNull(index);
  }
}

}  // namespace

bool IsApplication(std::string_view name) {
  return std::find(std::begin(kApplications), std::end(kApplications), name) !=
         std::end(kApplications);
}

// WAL and NORMAL sync apply only to a file, not to an in-memory database. Foreign keys are a
// per-connection setting, so they are switched on at every open before the schema is touched.
Storage::Storage(const std::string& file, bool readOnly) : db_(file, readOnly) {
  if (readOnly) {
    return;
  }
  if (!file.empty()) {
    db_.Exec("PRAGMA journal_mode=WAL");
    db_.Exec("PRAGMA synchronous=NORMAL");
  }
  db_.Exec("PRAGMA foreign_keys=ON");
  CreateSchema();
  SeedSharedContainers();
}

void Storage::SetCounter(std::string_view name, int64_t value) {
  // INSERT OR REPLACE overwrites an existing counter of the same name.
  auto insert = db_.Prepare("INSERT OR REPLACE INTO counters(name, value) VALUES(?, ?)");
  insert.Bind(1, name).Bind(2, value);
  insert.Run();
}

int64_t Storage::Counter(std::string_view name) {
  // A data file of an older server has no counters.
  auto table = db_.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = 'counters'");
  table.Step();
  if (table.Int(0) == 0) {
    return 0;
  }
  auto select = db_.Prepare("SELECT value FROM counters WHERE name = ?");
  select.Bind(1, name);
  // A name that was never set reads as 0.
  return select.Step() ? select.Int(0) : 0;
}

// Every statement is IF NOT EXISTS, so running this against an existing file only adds what is
// missing.
void Storage::CreateSchema() {
  db_.Exec(
      "CREATE TABLE IF NOT EXISTS accounts("
      " id TEXT PRIMARY KEY, login TEXT NOT NULL UNIQUE, display_name TEXT NOT NULL,"
      " contact_id TEXT NOT NULL, salt BLOB NOT NULL, hash BLOB NOT NULL);"
      "CREATE TABLE IF NOT EXISTS containers("
      " seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, application TEXT NOT NULL,"
      " name TEXT NOT NULL, type TEXT NOT NULL, owner_id TEXT REFERENCES accounts(id),"
      " is_deleted INTEGER NOT NULL, read_grant INTEGER NOT NULL, add_grant INTEGER NOT NULL,"
      " edit_grant INTEGER NOT NULL, delete_grant INTEGER NOT NULL,"
      " admin_grant INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS temp_files("
      " id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),"
      " name TEXT NOT NULL, type TEXT NOT NULL, time TEXT NOT NULL, data BLOB NOT NULL,"
      " created INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS records("
      " seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, application TEXT NOT NULL,"
      " container_id TEXT NOT NULL REFERENCES containers(id),"
      " account_id TEXT NOT NULL REFERENCES accounts(id), uid TEXT, series_uid TEXT,"
      " dup_key TEXT, picture BLOB, delete_instance INTEGER, delete_all_following INTEGER,"
      " data TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS records_by_dup_key ON records(container_id, dup_key);"
      "CREATE INDEX IF NOT EXISTS records_by_uid ON records(uid);");
  // Databases from before uploads expired lack their time of creation: they expire first.
  auto created =
      db_.Prepare("SELECT COUNT(*) FROM pragma_table_info('temp_files') WHERE name = 'created'");
  created.Step();
  if (created.Int(0) == 0) {
    db_.Exec("ALTER TABLE temp_files ADD COLUMN created INTEGER NOT NULL DEFAULT 0");
  }
  db_.Exec("CREATE INDEX IF NOT EXISTS temp_files_by_created ON temp_files(created)");
}

// Seeds only when the file holds no shared container, so restarts add no copies; the transaction
// inserts all nine containers or none.
void Storage::SeedSharedContainers() {
  auto count = db_.Prepare("SELECT COUNT(*) FROM containers WHERE type = 'shared'");
  count.Step();
  if (count.Int(0) > 0) {
    return;
  }
  SqliteTransaction transaction(db_);
  for (const Seed& seed : kSeeds) {
    InsertContainer(seed.application, seed.shared, "shared", "", false, kAllGrants);
    InsertContainer(seed.application, seed.readOnly, "shared", "", false, kReadOnly);
    InsertContainer(seed.application, seed.deleted, "shared", "", true, kAllGrants);
  }
  transaction.Commit();
}

// Returns a new 40-hex-digit id. An empty owner is stored as NULL because, with foreign keys on,
// an empty text would have to match an account id.
std::string Storage::InsertContainer(std::string_view application, std::string_view name,
                                     std::string_view type, std::string_view ownerId,
                                     bool isDeleted, const Grants& grants) {
  std::string id = RandomHex(20);
  auto insert = db_.Prepare(
      "INSERT INTO containers(id, application, name, type, owner_id, is_deleted, read_grant,"
      " add_grant, edit_grant, delete_grant, admin_grant) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
  insert.Bind(1, id).Bind(2, application).Bind(3, name).Bind(4, type);
  if (ownerId.empty()) {
    insert.BindNull(5);
  } else {
    insert.Bind(5, ownerId);
  }
  insert.Bind(6, int64_t{isDeleted})
      .Bind(7, int64_t{grants.read})
      .Bind(8, int64_t{grants.add})
      .Bind(9, int64_t{grants.edit})
      .Bind(10, int64_t{grants.remove})
      .Bind(11, int64_t{grants.admin});
  insert.Run();
  return id;
}

// A known login gets a new display name and password but keeps its id, contact id and containers.
// A new login gets random ids and one personal container per seed. The transaction makes account
// and containers appear together, and the account is read back after the commit.
Account Storage::EnsureAccount(std::string_view login, std::string_view displayName,
                               const PasswordHash& password) {
  SqliteTransaction transaction(db_);
  auto existing = FindAccount(login);
  if (existing) {
    db_.Prepare("UPDATE accounts SET display_name = ?, salt = ?, hash = ? WHERE id = ?")
        .Bind(1, displayName)
        .BindBlob(2, password.salt)
        .BindBlob(3, password.hash)
        .Bind(4, existing->id)
        .Run();
  } else {
    const std::string id = RandomHex(20);
    db_.Prepare(
           "INSERT INTO accounts(id, login, display_name, contact_id, salt, hash)"
           " VALUES(?,?,?,?,?,?)")
        .Bind(1, id)
        .Bind(2, login)
        .Bind(3, displayName)
        .Bind(4, RandomHex(20))
        .BindBlob(5, password.salt)
        .BindBlob(6, password.hash)
        .Run();
    for (const Seed& seed : kSeeds) {
      InsertContainer(seed.application, seed.personal, "personal", id, false, kAllGrants);
    }
  }
  transaction.Commit();
  return *FindAccount(login);
}

// Salt and hash come back as raw blobs, the form PasswordHash holds.
std::optional<Account> Storage::FindAccount(std::string_view login) {
  auto row = db_.Prepare(
      "SELECT id, login, display_name, contact_id, salt, hash FROM accounts WHERE login = ?");
  row.Bind(1, login);
  if (!row.Step()) {
    return std::nullopt;
  }
  return Account{row.Text(0), row.Text(1), row.Text(2), row.Text(3), {row.Blob(4), row.Blob(5)}};
}

// Maps each account id to its login.
std::map<std::string, std::string> Storage::AccountLogins() {
  std::map<std::string, std::string> logins;
  auto rows = db_.Prepare("SELECT id, login FROM accounts");
  while (rows.Step()) {
    logins.emplace(rows.Text(0), rows.Text(1));
  }
  return logins;
}

// Any type other than "personal" lists the shared containers, ordered by seq. Asking for the
// personal containers of owner "a" as account "b" gives an empty list.
std::vector<Container> Storage::ListContainers(std::string_view application, std::string_view type,
                                               std::string_view ownerId,
                                               std::string_view accountId) {
  std::vector<Container> list;
  // Nobody sees the personal containers of somebody else.
  if (type == "personal" && ownerId != accountId) {
    return list;
  }
  const std::string sql = type == "personal"
                              ? Sql("SELECT ",
                                    " FROM containers WHERE application = ? AND type = 'personal'"
                                    " AND owner_id = ? ORDER BY seq")
                              : Sql("SELECT ",
                                    " FROM containers WHERE application = ? AND type = 'shared'"
                                    " ORDER BY seq");
  auto rows = db_.Prepare(sql.c_str());
  rows.Bind(1, application);
  if (type == "personal") {
    rows.Bind(2, accountId);
  }
  while (rows.Step()) {
    list.push_back(ReadContainer(rows));
  }
  return list;
}

// Matches a shared container or one that accountId owns; somebody else's personal container reads
// as not found, the same as an unknown id.
std::optional<Container> Storage::FindContainer(std::string_view id, std::string_view accountId) {
  const std::string sql =
      Sql("SELECT ", " FROM containers WHERE id = ? AND (type = 'shared' OR owner_id = ?)");
  auto row = db_.Prepare(sql.c_str());
  row.Bind(1, id).Bind(2, accountId);
  if (!row.Step()) {
    return std::nullopt;
  }
  return ReadContainer(row);
}

// Only a personal container gets accountId as owner; a shared one is stored without an owner, so
// FindContainer returns it to every account afterwards.
Container Storage::AddContainer(std::string_view application, std::string_view name,
                                std::string_view type, std::string_view accountId) {
  SqliteTransaction transaction(db_);
  const std::string id = InsertContainer(application, name, type,
                                         type == "personal" ? accountId : "", false, kAllGrants);
  transaction.Commit();
  return *FindContainer(id, accountId);
}

// An empty application makes "'' = ''" true, so every container of every application and owner is
// listed, with no visibility filter.
std::vector<Container> Storage::AllContainers(std::string_view application) {
  const std::string sql =
      Sql("SELECT ", " FROM containers WHERE ? = '' OR application = ? ORDER BY seq");
  auto rows = db_.Prepare(sql.c_str());
  rows.Bind(1, application).Bind(2, application);
  std::vector<Container> list;
  while (rows.Step()) {
    list.push_back(ReadContainer(rows));
  }
  return list;
}

// Inserts without a transaction of its own; a duplicate id breaks the primary key, and Run throws.
void Storage::AddTempFile(const TempFile& file) {
  db_.Prepare(
         "INSERT INTO temp_files(id, account_id, name, type, time, data, created)"
         " VALUES(?,?,?,?,?,?,?)")
      .Bind(1, file.id)
      .Bind(2, file.accountId)
      .Bind(3, file.name)
      .Bind(4, file.type)
      .Bind(5, file.time)
      .BindBlob(6, file.data)
      .Bind(7, file.created)
      .Run();
}

// Only the account that uploaded a file can find it.
std::optional<TempFile> Storage::FindTempFile(std::string_view id, std::string_view accountId) {
  auto row = db_.Prepare(
      "SELECT id, account_id, name, type, time, data, created FROM temp_files"
      " WHERE id = ? AND account_id = ?");
  row.Bind(1, id).Bind(2, accountId);
  if (!row.Step()) {
    return std::nullopt;
  }
  return TempFile{row.Text(0), row.Text(1), row.Text(2), row.Text(3),
                  row.Text(4), row.Blob(5), row.Int(6)};
}

// Strictly before: a file whose created value equals the cutoff stays.
void Storage::DropTempFilesBefore(int64_t created) {
  db_.Prepare("DELETE FROM temp_files WHERE created < ?").Bind(1, created).Run();
}

namespace {

// COALESCE turns the NULL of an unset uid, series uid or duplicate key back into an empty text,
// undoing AddRecord; the picture and the flags stay raw so NULL can be told apart. c.name comes
// from the join with the record's container.
constexpr const char* kRecordColumns =
    "r.id, r.application, r.container_id, r.account_id, COALESCE(r.uid, ''),"
    " COALESCE(r.series_uid, ''), COALESCE(r.dup_key, ''), r.picture, r.delete_instance,"
    " r.delete_all_following, r.data, c.name";

StoredRecord ReadRecord(const SqliteStatement& row) {
  StoredRecord r;
  r.id = row.Text(0);
  r.application = row.Text(1);
  r.containerId = row.Text(2);
  r.accountId = row.Text(3);
  r.uid = row.Text(4);
  r.seriesUid = row.Text(5);
  r.dupKey = row.Text(6);
  if (!row.IsNull(7)) {
    r.picture = row.Blob(7);
  }
  r.deleteInstance = ReadFlag(row, 8);
  r.deleteAllFollowing = ReadFlag(row, 9);
  r.data = row.Text(10);
  r.containerName = row.Text(11);
  return r;
}

std::string RecordSql(std::string_view where) {
  return std::string("SELECT ") + kRecordColumns +
         " FROM records r JOIN containers c ON c.id = r.container_id " + std::string(where);
}

}  // namespace

// The oldest Addressbook record by seq in that container with the same key, or nullopt.
std::optional<StoredRecord> Storage::FindDuplicate(std::string_view containerId,
                                                   std::string_view dupKey) {
  const std::string sql = RecordSql(
      "WHERE r.container_id = ? AND r.dup_key = ? AND r.application = 'Addressbook'"
      " ORDER BY r.seq LIMIT 1");
  auto row = db_.Prepare(sql.c_str());
  row.Bind(1, containerId).Bind(2, dupKey);
  if (!row.Step()) {
    return std::nullopt;
  }
  return ReadRecord(row);
}

// A series is a Calendar record with this uid and no series uid; the first by seq wins, across all
// containers and accounts.
std::optional<StoredRecord> Storage::FindSeries(std::string_view uid) {
  const std::string sql = RecordSql(
      "WHERE r.uid = ? AND r.series_uid IS NULL AND r.application = 'Calendar'"
      " ORDER BY r.seq LIMIT 1");
  auto row = db_.Prepare(sql.c_str());
  row.Bind(1, uid);
  if (!row.Step()) {
    return std::nullopt;
  }
  return ReadRecord(row);
}

void Storage::AddRecord(const StoredRecord& record) {
  auto insert = db_.Prepare(
      "INSERT INTO records(id, application, container_id, account_id, uid, series_uid, dup_key,"
      " picture, delete_instance, delete_all_following, data) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
  insert.Bind(1, record.id)
      .Bind(2, record.application)
      .Bind(3, record.containerId)
      .Bind(4, record.accountId);
  // Empty texts go in as NULL, which FindSeries relies on when it asks for series_uid IS NULL.
  auto bindOptionalText = [&](int index, const std::string& text) {
    if (text.empty()) {
      insert.BindNull(index);
    } else {
      insert.Bind(index, text);
    }
  };
  bindOptionalText(5, record.uid);
  bindOptionalText(6, record.seriesUid);
  bindOptionalText(7, record.dupKey);
  if (record.picture) {
    insert.BindBlob(8, *record.picture);
  } else {
    insert.BindNull(8);
  }
  // An unset flag is stored as NULL, so ReadFlag returns it as nullopt.
  BindFlag(insert, 9, record.deleteInstance);
  BindFlag(insert, 10, record.deleteAllFollowing);
  insert.Bind(11, record.data);
  insert.Run();
}

// An empty application visits every record. Each row is read and passed to visit in seq order
// while the statement is still open.
void Storage::ForEachRecord(std::string_view application,
                            const std::function<void(const StoredRecord&)>& visit) {
  const std::string sql = RecordSql("WHERE ? = '' OR r.application = ? ORDER BY r.seq");
  auto rows = db_.Prepare(sql.c_str());
  rows.Bind(1, application).Bind(2, application);
  while (rows.Step()) {
    visit(ReadRecord(rows));
  }
}

}  // namespace zelmo_standin
