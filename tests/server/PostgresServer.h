#pragma once

#include <string>

#include "ServiceProcess.h"

namespace servicetest {

// A real PostgreSQL from Debian's packages, in a temporary cluster on a free loopback port,
// started once for the test program and stopped when it ends. Run as the postgres user when the
// tests run as root (PostgreSQL refuses root).
class PostgresServer {
  public:
    static PostgresServer& Shared();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;
    ~PostgresServer();

    // Empty when the server did not start; `Problem` says why.
    const std::string& Problem() const { return problem; }
    // A new, empty database on the server; its connection string, or empty on failure.
    std::string NewDatabase();

    // Points `service` at a fresh database of `backend` ("sqlite": its own folder; "postgres": a new
    // database here; "postgres-pair": the same, and `second` at the same database, for two instances
    // side by side). An empty text, or what went wrong.
    static std::string Configure(ServiceProcess& service, const std::string& backend,
                                 ServiceProcess* second = nullptr);

    // A back end's name as a test name may spell it.
    static std::string TestName(std::string backend);

  private:
    PostgresServer();
    bool RunTool(const std::string& tool, const std::vector<std::string>& args);

    TempDir dir;
    std::string binDir;
    bool asPostgres = false;
    bool started = false;
    int port = 0;
    int databases = 0;
    std::string problem;
};

} // namespace servicetest
