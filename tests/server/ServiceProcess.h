#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/TempDir.h"

namespace servicetest {

// A real navaz-service process on a free loopback port with its own data folder.
class ServiceProcess {
  public:
    explicit ServiceProcess(std::filesystem::path dataDir, std::string apiKey = "test-key-0123456789",
                            int threads = 8);
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;
    ~ServiceProcess();

    // Starts the binary and waits for the address line; false when it did not come up.
    bool Start();
    void Terminate(); // SIGTERM and wait
    void Kill();      // SIGKILL and wait, the way a crash ends it
    // Serve from this PostgreSQL database instead of SQLite files (set before Start).
    void UsePostgres(std::string conninfo) { postgres = std::move(conninfo); }
    const std::string& Postgres() const { return postgres; }
    // More command-line options for the service (set before Start).
    std::vector<std::string> extraArgs;
    // One line per request ("POST /api.php 200") into this file, counted by RequestLines (set
    // before Start).
    void LogRequestsTo(std::filesystem::path file);
    std::vector<std::string> RequestLines() const;
    int Port() const { return port; }
    pid_t Pid() const { return pid; }
    const std::string& Key() const { return key; }
    const std::filesystem::path& DataDir() const { return data; }

  private:
    std::filesystem::path data;
    std::string key;
    int threads;
    std::string postgres;
    std::filesystem::path requestLog;
    pid_t pid = -1;
    int port = -1;
};

using ::TempDir;

using Members = std::vector<std::pair<std::string, std::string>>;

struct Reply {
    int status = 0; // 0: no answer at all
    std::string body;
    nlohmann::json json; // discarded when the body is not JSON
};

// Speaks to the service exactly as the app does: the request object's text form, Base64, in the
// form field "inputParams"; uploads as one multipart file part "file".
class AppClient {
  public:
    AppClient(int port, std::string apiKey) : port(port), apiKey(std::move(apiKey)) {}

    // The request object's text form: members in order, `"name": "value"` joined by ", ".
    static std::string TextForm(const Members& members);
    static std::string Base64(const std::string& bytes);

    // Sends `members` with "apikey" and "logintoken" appended.
    Reply Call(Members members, const std::string& token, const std::string& script = "api.php") const;
    Reply Raw(const std::string& script, const std::string& formBody) const;
    Reply Upload(const std::string& bytes) const;
    Reply Get(const std::string& path) const;

    // Registers an account and returns its token.
    std::string Register(const std::string& nickname, const std::string& script = "api.php") const;

    std::string apiKeyOverride; // when set, sent instead of the real key

  private:
    int port;
    std::string apiKey;
};

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files.
bool MakeCertificate(const std::string& certPath, const std::string& keyPath);

// Song bytes made with the app's song codec: `notes` notes, a title and a length.
std::string SongBytes(int notes, const std::string& title = "", float length = 12.5f);

} // namespace servicetest
