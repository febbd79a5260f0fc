/*
 * Copies the service's SQLite stores between a live data folder and a backup folder, in either
 * direction. Both directions walk the same store list and go through the same page copy and
 * integrity check, with one line per copied store added to the report. Saving writes each copy
 * under a temporary name and renames it only once it is checked and synced. Restoring first takes
 * the data folder's lock, then checks the whole backup, and only then overwrites stores. Failures
 * come back as false with the reason in `error`.
 */
#include "Backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "Service.h"

namespace service {
namespace {

namespace fs = std::filesystem;

// One connection, closed when it goes.
struct Db {
    // SQLite usually sets this even when opening fails, so the destructor has something to close
    // on that path too; closing null does nothing.
    sqlite3* handle = nullptr;
    Db() = default;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db() { sqlite3_close(handle); }

    bool Open(const fs::path& path, int flags, std::string& error) {
        if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
            // The handle stays null only when SQLite could not allocate it, and then there is no
            // connection to ask for a message.
            error = path.string() + ": " + (handle ? sqlite3_errmsg(handle) : "cannot open");
            return false;
        }
        // The service's writers hold their lock for a moment only.
        sqlite3_busy_timeout(handle, 10000);
        return true;
    }
    std::string Error() const { return sqlite3_errmsg(handle); }
    // The first column of the first row as text; empty when the statement fails.
    std::string One(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            if (const unsigned char* text = sqlite3_column_text(statement, 0))
                value = reinterpret_cast<const char*>(text);
        // Reached on success and failure alike; finalizing a null statement, as left by a failed
        // prepare, is harmless.
        sqlite3_finalize(statement);
        return value;
    }
};

// The whole of `from` into `to` in one step: one read transaction, so one moment of the source.
bool Copy(Db& from, Db& to, std::string& error) {
    sqlite3_backup* backup = sqlite3_backup_init(to.handle, "main", from.handle, "main");
    // SQLite records a failed init on the destination connection, so the message is read from
    // `to`.
    if (!backup) {
        error = to.Error();
        return false;
    }
    int rc = SQLITE_OK;
    // A busy or locked database is tried again after a pause; 200 tries of 50 ms add up to 10
    // seconds of sleeping before the copy gives up.
    for (int tries = 0; tries < 200; ++tries) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sqlite3_backup_finish(backup);
    // With -1 a step copies all remaining pages, so success is SQLITE_DONE, not SQLITE_OK. Running
    // out of tries leaves the busy or locked code in `rc` and ends here as well.
    if (rc != SQLITE_DONE) {
        error = std::string("the copy stopped: ") + sqlite3_errstr(rc);
        return false;
    }
    return true;
}

bool Checked(const Db& db, const fs::path& path, std::string& error) {
    // A sound database answers with the single row "ok". Other text describes the damage, and an
    // empty result means the check itself could not run, so the connection's error is reported
    // instead.
    const std::string check = db.One("PRAGMA quick_check");
    if (check == "ok") return true;
    error = path.string() + " is damaged (" + (check.empty() ? db.Error() : check) + ")";
    return false;
}

std::string Summary(const Db& db) {
    return db.One("SELECT count(*) FROM accounts") + " accounts, " + db.One("SELECT count(*) FROM songs") +
           " songs";
}

// Flushes a file or, with O_DIRECTORY in `flags`, a folder's own entries to disk.
bool SyncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

struct Store {
    fs::path name;
    bool required;
};

// The main store must stay first: Restore takes the front entry as proof that a folder holds a
// backup. A store that is not required is skipped when its file is missing.
std::vector<Store> Stores(const std::string& dataDir) {
    return {{fs::path(Service::MainDatabase(dataDir)).filename(), true},
            {fs::path(Service::DevDatabase(dataDir)).filename(), false}};
}

} // namespace

bool Backup::Save(const std::string& dataDir, const std::string& folder, std::string& report,
                  std::string& error) {
    const fs::path out(folder);
    std::error_code ec;
    fs::create_directories(out, ec);
    // The error code is tested because create_directories also returns false when the folder is
    // already there.
    if (ec || !fs::is_directory(out)) {
        error = "cannot make the folder " + folder + (ec ? ": " + ec.message() : "");
        return false;
    }
    ::chmod(out.c_str(), 0700);
    for (const Store& store : Stores(dataDir)) {
        const fs::path source = fs::path(dataDir) / store.name, target = out / store.name;
        if (!fs::exists(source)) {
            if (!store.required) continue;
            error = "there is no " + source.string() + " to back up";
            return false;
        }
        if (fs::exists(target)) {
            error = target.string() + " exists; give a new folder for each backup";
            return false;
        }
        const fs::path part = target.string() + ".part";
        // A partial file left by an interrupted run is dropped, so the copy starts from an empty
        // database.
        fs::remove(part, ec);
        {
            // This scope closes both connections before the file is synced and renamed below.
            Db from, to;
            if (!from.Open(source, SQLITE_OPEN_READWRITE, error) ||
                !to.Open(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error) || !Copy(from, to, error))
                return false;
            // One file that opens anywhere, with no write-ahead log beside it.
            if (to.One("PRAGMA journal_mode=DELETE") != "delete") {
                error = part.string() + ": " + to.Error();
                return false;
            }
            if (!Checked(to, part, error)) return false;
            report += source.string() + " → " + target.string() + ": " + Summary(to) + "\n";
        }
        // Contents reach the disk before the rename, so the final name never stands for a
        // half-written copy. The comma expression runs the rename and then tests `ec`.
        if (!SyncPath(part, O_RDONLY) || (fs::rename(part, target, ec), ec)) {
            error = "cannot finish " + target.string() + (ec ? ": " + ec.message() : "");
            return false;
        }
    }
    // The renames live in the folder, not in the files, so the folder is synced too.
    SyncPath(out, O_RDONLY | O_DIRECTORY);
    return true;
}

bool Backup::Restore(const std::string& dataDir, const std::string& folder, std::string& report,
                     std::string& error) {
    const fs::path in(folder);
    // Tested before the data folder is created or locked, so a wrong path leaves it untouched.
    if (!fs::exists(in / Stores(dataDir).front().name)) {
        error =
            "there is no backup in " + folder + " (no " + (in / Stores(dataDir).front().name).string() + ")";
        return false;
    }
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    ::chmod(dataDir.c_str(), 0700);
    // Held until every store is handled; a negative value means no lock was obtained.
    const int lock = Service::LockDataDir(dataDir, error);
    if (lock < 0) {
        error += "; stop it first";
        return false;
    }
    bool ok = true;
    // Every backup is checked before any store is replaced, so a bad one changes nothing.
    for (const Store& store : Stores(dataDir)) {
        const fs::path source = in / store.name;
        Db from;
        if (fs::exists(source) &&
            !(from.Open(source, SQLITE_OPEN_READONLY, error) && Checked(from, source, error)))
            ok = false;
    }
    for (const Store& store : Stores(dataDir)) {
        const fs::path source = in / store.name, target = fs::path(dataDir) / store.name;
        // After one failure the remaining stores are skipped. A store absent from the backup keeps
        // its present contents in the data folder.
        if (!ok || !fs::exists(source)) continue;
        Db from, to;
        // The pages are written through SQLite into the existing target, or into a new file when
        // the data folder has none.
        ok = from.Open(source, SQLITE_OPEN_READONLY, error) &&
             to.Open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error) && Copy(from, to, error);
        if (ok) {
            // The log of the replaced store goes: what the service opens next is the backup alone.
            to.One("PRAGMA wal_checkpoint(TRUNCATE)");
            report += source.string() + " → " + target.string() + ": " + Summary(to) + "\n";
        } else {
            error = target.string() + ": " + error;
        }
    }
    ::close(lock);
    return ok;
}

} // namespace service
