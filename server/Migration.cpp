/*
 * Copies up to two SQLite stores, each into its own schema of one PostgreSQL database, while
 * holding the data folder's lock. For each store the target's Import asks for a table, and the
 * source's ExportTable pushes that table's rows straight into the sink Import supplied, so both
 * stores are open together. The first failure breaks out of the loop, and the lock is closed after
 * it.
 */
#include "Migration.h"

#include <unistd.h>

#include <filesystem>

#include "PostgresStorage.h"
#include "Service.h"
#include "SqliteStorage.h"

namespace service {

bool Migration::Run(const std::string& dataDir, const std::string& conninfo, std::string& report,
                    std::string& error) {
    if (!std::filesystem::exists(Service::MainDatabase(dataDir))) {
        error = "there is no " + Service::MainDatabase(dataDir) + " to move";
        return false;
    }
    int lock = Service::LockDataDir(dataDir, error);
    if (lock < 0) {
        error += "; stop it first";
        return false;
    }
    struct Store {
        std::string file;
        const char* schema;
    };
    bool ok = true;
    for (const Store& store : {Store{Service::MainDatabase(dataDir), "navaz"},
                               Store{Service::DevDatabase(dataDir), "navaz_dev"}}) {
        // The main store was checked above, so this skip is for a folder without a development
        // store, which still counts as success.
        if (!std::filesystem::exists(store.file)) continue;
        auto source = SqliteStorage::Open(store.file, 1, error);
        if (!source) {
            ok = false;
            break;
        }
        auto target = PostgresStorage::Open(conninfo, store.schema, 1, error);
        if (!target) {
            ok = false;
            break;
        }
        std::string counts;
        Status copied = target->Import([&](const TableSpec& table, const RowSink& sink) -> Status {
            int64_t rows = 0;
            Status done = source->ExportTable(table, [&](const TableRow& row) -> Status {
                ++rows;
                return sink(row);
            });
            counts += std::string(counts.empty() ? "" : ", ") + std::to_string(rows) + " " + table.name;
            return done;
        });
        if (!copied) {
            error = store.file + " into the schema " + store.schema + ": " + copied.Error().message;
            ok = false;
            break;
        }
        // Added only once Import succeeded, so a failure in the second store leaves the first
        // one's line in the report.
        report += store.file + " → schema " + store.schema + ": " + counts + "\n";
    }
    ::close(lock);
    return ok;
}

} // namespace service
