#pragma once

#include <string>

namespace service {

// admin migrate: moves the SQLite stores of a data folder into a PostgreSQL database, row for
// row with their ids, so accounts log in with the tokens they have and every song keeps its file.
class Migration {
  public:
    // Copies navaz.sqlite into the schema navaz and navaz-dev.sqlite (when there is one) into
    // navaz_dev; each schema must hold no rows yet, and each is copied in one transaction. The
    // data folder is locked meanwhile, so no service may run on it. `report` tells what was copied.
    static bool Run(const std::string& dataDir, const std::string& conninfo, std::string& report,
                    std::string& error);
};

} // namespace service
