#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace service {

// One SQLite connection with its prepared statements kept for reuse. Not thread-safe: a
// connection is used by one thread at a time (the storage hands them out from a pool).
class SqliteConnection {
  public:
    // A prepared statement borrowed from the connection's cache; reset and unbound when it goes.
    class Statement {
      public:
        explicit Statement(sqlite3_stmt* statement) : stmt(statement) {}
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        ~Statement();

        bool Valid() const { return stmt != nullptr; }
        Statement& Bind(int index, int64_t value);
        Statement& Bind(int index, double value);
        Statement& Bind(int index, std::string_view text);
        Statement& BindBlob(int index, std::string_view bytes);
        Statement& BindNull(int index);

        // SQLITE_ROW, SQLITE_DONE or an error code.
        int Step();
        int64_t Int(int column) const;
        double Real(int column) const;
        std::string Text(int column) const;
        bool IsNull(int column) const;
        int Type(int column) const; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL

      private:
        sqlite3_stmt* stmt;
    };

    SqliteConnection() = default;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    // Opens (creating when asked) the file and sets WAL, full sync and a busy time-out.
    bool Open(const std::string& path, bool create, std::string& error);
    bool Execute(const char* sql);
    Statement Prepare(const char* sql);
    std::string LastError() const;
    int64_t LastInsertId() const;
    int Changes() const;

  private:
    sqlite3* db = nullptr;
    std::map<const char*, sqlite3_stmt*> statements;
};

} // namespace service
