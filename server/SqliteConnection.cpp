/*
 * Wraps one SQLite connection and keeps its prepared statements for reuse. Prepare lends out a
 * cached statement, the caller binds values and steps it, and the destructor of the Statement
 * makes it ready for the next borrower. A failed Prepare shows up at Step, so callers need to
 * check in one place only.
 */
#include "SqliteConnection.h"

namespace service {

// Reset ends the read or write the statement still holds open; clearing the bindings keeps old
// values out of the next use.
SqliteConnection::Statement::~Statement() {
    if (stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
}

SqliteConnection::Statement& SqliteConnection::Statement::Bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt, index, value);
    return *this;
}

SqliteConnection::Statement& SqliteConnection::Statement::Bind(int index, double value) {
    sqlite3_bind_double(stmt, index, value);
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the view may die before Step.
SqliteConnection::Statement& SqliteConnection::Statement::Bind(int index, std::string_view text) {
    sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

SqliteConnection::Statement& SqliteConnection::Statement::BindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

SqliteConnection::Statement& SqliteConnection::Statement::BindNull(int index) {
    sqlite3_bind_null(stmt, index);
    return *this;
}

int SqliteConnection::Statement::Step() {
    return stmt ? sqlite3_step(stmt) : SQLITE_MISUSE;
}

int64_t SqliteConnection::Statement::Int(int column) const {
    return sqlite3_column_int64(stmt, column);
}

double SqliteConnection::Statement::Real(int column) const {
    return sqlite3_column_double(stmt, column);
}

std::string SqliteConnection::Statement::Text(int column) const {
    // Blobs and texts both come back as their bytes.
    const void* data = sqlite3_column_blob(stmt, column);
    // The size is asked after the pointer, so it belongs to the same representation. NULL and an
    // empty blob both give an empty string.
    int size = sqlite3_column_bytes(stmt, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

bool SqliteConnection::Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt, column) == SQLITE_NULL;
}

int SqliteConnection::Statement::Type(int column) const {
    return sqlite3_column_type(stmt, column);
}

SqliteConnection::~SqliteConnection() {
    // SQLite refuses to close a connection that still has prepared statements.
    for (auto& [sql, stmt] : statements)
        sqlite3_finalize(stmt);
    if (db) sqlite3_close(db);
}

bool SqliteConnection::Open(const std::string& path, bool create, std::string& error) {
    // NOMUTEX drops SQLite's own locking, which one thread at a time makes possible.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and is closed by
        // the destructor.
        error = db ? sqlite3_errmsg(db) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    // FULL sync: an acknowledged change survives a crash of the machine, not only of the process.
    if (!Execute("PRAGMA journal_mode=WAL") || !Execute("PRAGMA synchronous=FULL") ||
        !Execute("PRAGMA foreign_keys=ON")) {
        error = LastError();
        return false;
    }
    return true;
}

bool SqliteConnection::Execute(const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

SqliteConnection::Statement SqliteConnection::Prepare(const char* sql) {
    // Statements are keyed by the address of their literal: every call site passes a constant.
    auto found = statements.find(sql);
    // Two live Statements from the same literal would share one cursor, so let the first go before
    // preparing it again.
    if (found != statements.end()) return Statement(found->second);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        return Statement(nullptr);
    }
    statements.emplace(sql, stmt);
    return Statement(stmt);
}

std::string SqliteConnection::LastError() const {
    return db ? sqlite3_errmsg(db) : "no database";
}

int64_t SqliteConnection::LastInsertId() const {
    return sqlite3_last_insert_rowid(db);
}

int SqliteConnection::Changes() const {
    return sqlite3_changes(db);
}

} // namespace service
