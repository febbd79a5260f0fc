#pragma once

#include <string>

namespace service {

// admin backup and admin restore: the SQLite stores of a data folder copied page by page with
// SQLite's online backup, so a backup taken while the service writes is one consistent moment
// of each store (a file copy of a live store in WAL mode may not be), and a restore goes through
// SQLite too, so no journal of the replaced store is left to be replayed onto the restored one.
class Backup {
  public:
    // Copies navaz.sqlite and navaz-dev.sqlite (when there is one) into `folder` (made, owner
    // only, when missing) as self-contained files, each checked after copying; refuses a folder
    // that already holds a backup. May run beside the service. `report` names what was copied.
    static bool Save(const std::string& dataDir, const std::string& folder, std::string& report,
                     std::string& error);
    // Replaces the stores of `dataDir` with those of a backup folder, each checked before it is
    // used; the data folder is locked meanwhile, so the service must be stopped.
    static bool Restore(const std::string& dataDir, const std::string& folder, std::string& report,
                        std::string& error);
};

} // namespace service
