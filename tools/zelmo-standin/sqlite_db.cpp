/*
 * Wraps the SQLite C API. SqliteDb owns a connection, SqliteStatement owns one prepared statement
 * and turns every error code into a StorageError through SqliteDb::Fail, and SqliteTransaction
 * ties BEGIN and ROLLBACK to an object's lifetime. A statement keeps a pointer to its SqliteDb, so
 * the database must outlive every statement prepared from it.
 */
#include "sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace zelmo_standin {

SqliteDb::SqliteDb(const std::string& file, bool readOnly) {
  // Read-only connections neither create the file nor set SQLITE_OPEN_NOMUTEX; writers skip
  // SQLite's connection mutex, so the caller must never use one connection from two threads at
  // once.
  const int flags = readOnly ? SQLITE_OPEN_READONLY
                             : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const std::string name = file.empty() ? ":memory:" : file;
  if (!readOnly && !file.empty()) {
    // It holds contacts, pictures and password hashes: create it for its owner only. SQLite
    // gives its journal files the same rights.
    const int created = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (created >= 0) {
      close(created);
    }
  }
  // sqlite3_open_v2 can return a handle even when it fails, so the handle is read for the message
  // and then closed; a null handle means SQLite could not allocate one.
  if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StorageError("cannot open database " + name + ": " + message);
  }
  // A dump may read while the server writes; wait for locks instead of failing at once.
  sqlite3_busy_timeout(db_, 5000);
}

SqliteDb::~SqliteDb() {
  sqlite3_close(db_);
}

void SqliteDb::Fail(const char* what) const {
  throw StorageError(std::string(what) + ": " + sqlite3_errmsg(db_));
}

void SqliteDb::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    Fail("database statement failed");
  }
}

SqliteStatement SqliteDb::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  // Length -1 makes SQLite read the SQL up to its terminating NUL.
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
    Fail("database statement invalid");
  }
  return SqliteStatement(*this, statement);
}

int64_t SqliteDb::Changes() const {
  return sqlite3_changes64(db_);
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(statement_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), statement_(other.statement_) {
  // The moved-from statement keeps a null handle, which sqlite3_finalize ignores, so only one
  // destructor finalizes it.
  other.statement_ = nullptr;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed text need not outlive the call.
  if (sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    db_->Fail("binding a value failed");
  }
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
    db_->Fail("binding a value failed");
  }
  return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, std::string_view data) {
  if (sqlite3_bind_blob64(statement_, index, data.data(), data.size(), SQLITE_TRANSIENT) !=
      SQLITE_OK) {
    db_->Fail("binding a value failed");
  }
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) {
    db_->Fail("binding a value failed");
  }
  return *this;
}

bool SqliteStatement::Step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  // Any result other than a row or done throws, so callers only ever see true or false.
  db_->Fail("database step failed");
}

void SqliteStatement::Run() {
  while (Step()) {
  }
}

std::string SqliteStatement::Text(int column) const {
  const auto* text = sqlite3_column_text(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  // A NULL column reads as an empty text; IsNull tells the two apart.
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
}

std::string SqliteStatement::Blob(int column) const {
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}

int64_t SqliteStatement::Int(int column) const {
  return sqlite3_column_int64(statement_, column);
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) {
  // IMMEDIATE takes the write lock now, so a competing writer is met here, under the busy timeout,
  // instead of halfway through.
  db_.Exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  if (!done_) {
    try {
      db_.Exec("ROLLBACK");
    } catch (const StorageError&) {
      // Nothing better to do while unwinding; SQLite rolls back on close anyway.
    }
  }
}

// done_ is set only after COMMIT succeeds; when COMMIT throws it stays false, and the destructor
// still tries ROLLBACK.
void SqliteTransaction::Commit() {
  db_.Exec("COMMIT");
  done_ = true;
}

}  // namespace zelmo_standin
