#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Api.h"
#include "FileCache.h"
#include "HttpServer.h"
#include "ServiceRules.h"
#include "Storage.h"

namespace service {

struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    std::string dataDir;
    std::string apiKey;
    std::string postgres;       // libpq connection string; empty: SQLite files in dataDir
    std::string basePath = "/"; // the scripts and files/ are served under it
    std::string tlsCert;        // PEM files; both set: HTTPS
    std::string tlsKey;
    int threads = 0;   // workers, and the database connections they use; 0: the back end's default
    int ioThreads = 0; // 0: one per core, at most 16
    int maxConnections = 10000;
    int maxConnectionsPerClient = 256;
    int headerTimeoutMs = 5000;
    int bodyTimeoutMs = 10000;
    int idleTimeoutMs = 30000;
    std::vector<std::string> trustedProxies;
    Limits limits;
    bool logRequests = false;
};

// navaz-service over HTTP: api.php and api-dev.php (each on its own database), uploader.php and
// files/. Binds only to the address it is given.
class Service : private HttpHandler {
  public:
    static std::unique_ptr<Service> Open(const ServiceOptions& options, std::string& error);

    // The port actually bound.
    int Bind();
    // Serves until Stop; returns false when the server could not run.
    bool Run();
    // May be called from any thread.
    void Stop();
    ~Service() override;

    // A base path is "/" or "/name/…/": letters, digits and ._~- between slashes.
    static bool ValidBasePath(const std::string& path);
    static std::string MainDatabase(const std::string& dataDir);
    static std::string DevDatabase(const std::string& dataDir);
    // The players' store, or the development API's one.
    static std::unique_ptr<Storage> OpenStorage(const ServiceOptions& options, bool dev, int connections,
                                                std::string& error);
    // The database connections (and workers) when --threads does not say: SQLite reads run side by
    // side, one per core; a PostgreSQL server's connection slots are shared with everything on it.
    static int DefaultConnections(const ServiceOptions& options);
    // Holds the data folder for this process while SQLite serves from it: a second service (or a
    // migration) on the same files would see none of this one's caches. -1 with `error` set.
    static int LockDataDir(const std::string& dataDir, std::string& error);

    // One round of upkeep: expired uploads, claims never confirmed, ratings of accounts that came
    // of age, old quota records. Also run at start, before the first request.
    void Sweep();

  private:
    Service() = default;
    size_t BodyLimit(const std::string& method, const std::string& path) override;
    std::optional<HttpResponse> Quick(const HttpRequest& request) override;
    HttpResponse Handle(const HttpRequest& request) override;
    HttpResponse Refusal(int status, const std::string& message) override;

    HttpResponse Upload(const HttpRequest& request);
    HttpResponse Download(const std::string& token);
    static HttpResponse Send(const Answer& answer);

    ServiceOptions options;
    int dataLock = -1;
    std::unique_ptr<Storage> mainStore;
    std::unique_ptr<Storage> devStore;
    std::unique_ptr<Api> api;
    std::unique_ptr<Api> devApi;
    FileCache files{64 * 1024 * 1024, std::chrono::seconds(2)};
    // Runs upkeep every ten minutes, also when nobody calls.
    std::thread sweeper;
    std::mutex sweepLock;
    std::condition_variable sweepWake;
    bool stopping = false;
    // Last: stopped and destroyed before the stores its handlers use.
    std::unique_ptr<HttpServer> server;
};

} // namespace service
