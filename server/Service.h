#pragma once

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Api.h"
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
    int threads = 32;
    bool logRequests = false;
};

// navaz-service over HTTP: api.php and api-dev.php (each on its own database), uploader.php and
// files/. Binds only to the address it is given.
class Service {
  public:
    static std::unique_ptr<Service> Open(const ServiceOptions& options, std::string& error);

    // Binds the socket; the port actually bound, or -1.
    int Bind();
    // Serves until Stop; returns false when the server could not run.
    bool Run();
    // May be called from any thread.
    void Stop();
    ~Service();

    // A base path is "/" or "/name/…/": letters, digits and ._~- between slashes.
    static bool ValidBasePath(const std::string& path);
    static std::string MainDatabase(const std::string& dataDir);
    static std::string DevDatabase(const std::string& dataDir);
    // The players' store, or the development API's one.
    static std::unique_ptr<Storage> OpenStorage(const ServiceOptions& options, bool dev, int connections,
                                                std::string& error);

  private:
    Service() = default;
    void Route();
    void Upload(const httplib::Request& request, httplib::Response& response);
    void Download(const httplib::Request& request, httplib::Response& response);
    static void Send(httplib::Response& response, const Answer& answer);

    ServiceOptions options;
    std::unique_ptr<Storage> mainStore;
    std::unique_ptr<Storage> devStore;
    std::unique_ptr<Api> api;
    std::unique_ptr<Api> devApi;
    std::unique_ptr<httplib::Server> server;
    // Drops expired uploads every hour, also when nobody uploads.
    std::thread sweeper;
    std::mutex sweepLock;
    std::condition_variable sweepWake;
    bool stopping = false;
};

} // namespace service
