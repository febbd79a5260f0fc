#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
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
    // `threads` 0 leaves the service's own default.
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
    // The quota options; by default every quota is off, so that tests of other things may register
    // and upload as much as they like from one address. Tests of quotas set their own.
    std::vector<std::string> limitArgs = NoLimits();
    static std::vector<std::string> NoLimits();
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
    AppClient(int port, std::string apiKey) : ports{port}, apiKey(std::move(apiKey)) {}
    // Several instances behind one address, as a load balancer spreads them: each request goes to
    // the next port in turn.
    AppClient(std::vector<int> ports, std::string apiKey)
        : ports(std::move(ports)), apiKey(std::move(apiKey)) {}
    AppClient(const AppClient& other)
        : apiKeyOverride(other.apiKeyOverride), forwardedFor(other.forwardedFor), ports(other.ports),
          apiKey(other.apiKey) {}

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
    std::string forwardedFor;   // when set, sent as X-Forwarded-For (as a proxy in front would)

  private:
    int Port() const { return ports[next++ % ports.size()]; }

    std::vector<int> ports;
    std::string apiKey;
    mutable std::atomic<size_t> next{0};
};

// One TCP connection spoken to byte by byte, for what no well-behaved client does: pipelining,
// stalling, bodies that lie about their size. Closed when it goes.
class RawConnection {
  public:
    // Connects to 127.0.0.1:`port` from `from` (any 127.x.y.z address is this machine).
    explicit RawConnection(int port, const std::string& from = "127.0.0.1");
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    RawConnection(RawConnection&& other) noexcept;
    ~RawConnection();

    bool Connected() const { return fd >= 0; }
    bool Send(const std::string& bytes);

    struct Response {
        int status = 0; // 0: none came
        std::string headers;
        std::string body;
        std::string Header(const std::string& name) const;
    };
    // The next response on the connection, read within `timeout`.
    Response Read(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Whether the other end closes (or resets) the connection within `timeout`, after any bytes.
    bool ClosedWithin(std::chrono::milliseconds timeout);

  private:
    int fd = -1;
    std::string pending; // read but not yet handed out
};

// A loopback port free a moment ago.
int FreeLoopbackPort();

// A form request of the app's envelope as raw HTTP text.
std::string ApiRequest(const Members& members, const std::string& apiKey, const std::string& token = "NONE",
                       const std::string& script = "api.php");

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files.
bool MakeCertificate(const std::string& certPath, const std::string& keyPath);

// Song bytes made with the app's song codec: `notes` notes spread over `length` seconds, a title.
std::string SongBytes(int notes, const std::string& title = "", float length = 12.5f);

} // namespace servicetest
