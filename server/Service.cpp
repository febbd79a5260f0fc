/*
 * Puts the song service behind HTTP: it opens the stores and binds the port, then answers requests
 * until it is stopped. Quick answers refusals, cached list pages and cached files at once; an
 * empty result passes the request on to Handle, which runs the API call, stores an upload or reads
 * a file from storage. Uploaded bytes live in the main store for both APIs, so publishing into the
 * development store spans two databases, and Sweep settles what was left half done. The calls go
 * Open, Bind, Run; Stop makes Run return.
 */
#include "Service.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "FormData.h"
#include "PostgresStorage.h"
#include "Secrets.h"
#include "SongCheck.h"
#include "SqliteStorage.h"

namespace service {

namespace {

// Forms above 8 KiB are refused before they are read.
constexpr size_t maxApiBody = 8 * 1024;
// Room for the multipart framing around a song of the largest size.
constexpr size_t maxUploadBody = ServiceRules::maxSongBytes + 16 * 1024;

// Whole seconds since the epoch, the unit of the stored times and of the lifetimes in
// ServiceRules.
int64_t Now() {
    return int64_t(std::time(nullptr));
}

// Upload tokens are 128 random bits as 32 lower-case hexadecimal digits; nothing else names a file.
bool IsFileToken(const std::string& name) {
    // Upper-case digits are refused too, so a file has a single spelling and thus a single cache
    // key.
    if (name.size() != 32) return false;
    for (char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

HttpResponse Json(const Answer& answer) {
    HttpResponse response;
    response.status = answer.status;
    response.body = answer.Text();
    return response;
}

void Report(const char* what, const base::Error& error) {
    std::fprintf(stderr, "navaz-service: %s: %s\n", what, error.message.c_str());
}

} // namespace

bool Service::ValidBasePath(const std::string& path) {
    // "/" passes, being its own first and last character; "navaz/", "/navaz" and "/a//b/" do not.
    // The closing slash matters because the routes are built by plain appending, as in base +
    // "api.php".
    if (path.empty() || path.front() != '/' || path.back() != '/' || path.find("//") != std::string::npos)
        return false;
    for (char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '.' || c == '_' || c == '~' || c == '-';
        if (!plain) return false;
    }
    // Dots are allowed inside a name, but a segment that is just "." or ".." is refused, since
    // clients resolve those before they send a path.
    return path.find("/./") == std::string::npos && path.find("/../") == std::string::npos;
}

std::string Service::MainDatabase(const std::string& dataDir) {
    return dataDir + "/navaz.sqlite";
}

std::string Service::DevDatabase(const std::string& dataDir) {
    return dataDir + "/navaz-dev.sqlite";
}

int Service::DefaultConnections(const ServiceOptions& options) {
    if (!options.postgres.empty()) return 16;
    // hardware_concurrency may return 0 when the count is unknown, which is taken as 4. So 2 cores
    // give 4 connections, 12 give 12 and 64 give 32.
    unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores ? cores : 4u, 4u, 32u));
}

// With PostgreSQL the two stores share one connection string and differ in the name passed along;
// with SQLite they are two files in the data folder.
std::unique_ptr<Storage> Service::OpenStorage(const ServiceOptions& options, bool dev, int connections,
                                              std::string& error) {
    if (!options.postgres.empty())
        return PostgresStorage::Open(options.postgres, dev ? "navaz_dev" : "navaz", connections, error);
    return SqliteStorage::Open(dev ? DevDatabase(options.dataDir) : MainDatabase(options.dataDir),
                               connections, error);
}

// The returned descriptor is the lock: the caller keeps it open for as long as it uses the folder.
// The kernel drops a flock when the process ends, so a lock file left behind by a crash blocks
// nobody.
int Service::LockDataDir(const std::string& dataDir, std::string& error) {
    std::string path = dataDir + "/navaz.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + path;
        return -1;
    }
    // LOCK_NB makes a second process fail at once with a message instead of waiting for the first
    // to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        error = "another navaz-service (or a migration) is using " + dataDir;
        return -1;
    }
    return fd;
}

// Settings are checked before anything on disk is touched. An early return after that destroys the
// half-built Service, whose destructor gives back the folder lock if it was taken.
std::unique_ptr<Service> Service::Open(const ServiceOptions& options, std::string& error) {
    if (options.apiKey.empty()) {
        error = "no API key (give --api-key or set NAVAZ_API_KEY)";
        return nullptr;
    }
    if (!ValidBasePath(options.basePath)) {
        error = "the base path must look like / or /navaz/";
        return nullptr;
    }
    // The two are compared for emptiness: both empty means plain HTTP, both given means HTTPS, and
    // one alone is refused.
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        error = "HTTPS needs both --tls-cert and --tls-key";
        return nullptr;
    }
    std::unique_ptr<Service> service(new Service());
    service->options = options;
    if (options.postgres.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.dataDir, ec);
        if (ec) {
            error = "cannot create the data folder " + options.dataDir + ": " + ec.message();
            return nullptr;
        }
        ::chmod(options.dataDir.c_str(), 0700);
        // The lock comes before the databases are opened, because opening a SQLite store may
        // upgrade its schema.
        service->dataLock = LockDataDir(options.dataDir, error);
        if (service->dataLock < 0) return nullptr;
    }
    int connections = options.threads > 0 ? options.threads : DefaultConnections(options);
    // The resolved number is written back because Bind uses options.threads as the number of
    // workers, which keeps workers and main store connections equal.
    service->options.threads = connections;
    service->mainStore = OpenStorage(options, false, connections, error);
    if (!service->mainStore) return nullptr;
    service->devStore = OpenStorage(options, true, std::min(connections, 4), error);
    if (!service->devStore) return nullptr;
    service->api = std::make_unique<Api>(*service->mainStore, *service->mainStore, options.apiKey, Now);
    // The second store is the main one for both APIs, since Upload writes there whichever API
    // publishes the song later.
    service->devApi = std::make_unique<Api>(*service->devStore, *service->mainStore, options.apiKey, Now);
    for (Api* api : {service->api.get(), service->devApi.get()}) {
        api->limits = options.limits;
        // Both APIs clear the same cache, so that Quick stops serving a withdrawn file from
        // memory. The captured pointer stays good because the Service is held by pointer and not
        // moved.
        api->onWithdraw = [files = &service->files](const std::string& token) { files->Forget(token); };
    }
    service->Sweep();
    return service;
}

// The steps are independent: a failure is reported and the round goes on, leaving that work to the
// next one.
void Service::Sweep() {
    int64_t now = Now();
    auto purged = mainStore->PurgeUploadsBefore(now - ServiceRules::uploadLifetime);
    if (!purged) Report("sweep", purged.Error());
    // A claim that was never confirmed: its song made it into one of the stores, or it did not
    // and the upload goes (it is served by nobody meanwhile).
    auto stale = mainStore->StaleClaims(now - ServiceRules::claimLifetime);
    if (!stale) Report("sweep", stale.Error());
    for (const std::string& token : stale ? *stale : std::vector<std::string>{}) {
        // Both stores are asked because the song of a claim may be in either. One hit is enough to
        // confirm the upload, even if the other store failed to answer. Dropping it needs a clear
        // no from both, since DropClaim deletes the bytes.
        bool found = false, unknown = false;
        for (Storage* store : {mainStore.get(), devStore.get()}) {
            auto has = store->HasSongFile(token);
            if (!has.Ok()) Report("sweep", has.Error());
            unknown = unknown || !has.Ok();
            found = found || (has.Ok() && *has);
        }
        if (unknown && !found) continue; // the next round looks again
        auto settled = found ? mainStore->ConfirmUpload(token) : mainStore->DropClaim(token);
        if (!settled) Report("sweep", settled.Error());
    }
    for (Storage* store : {mainStore.get(), devStore.get()}) {
        auto promoted = store->PromoteRatings(now - ServiceRules::raterAge);
        if (!promoted) Report("sweep", promoted.Error());
        // Quota records may go once they are older than the longest quota window; a shorter cutoff
        // would let a client start over early.
        auto old = store->PurgeLimitEvents(now - ServiceRules::day);
        if (!old) Report("sweep", old.Error());
    }
}

HttpResponse Service::Send(const Answer& answer) {
    return Json(answer);
}

HttpResponse Service::Refusal(int status, const std::string& message) {
    return Json(Api::Error(status, message));
}

size_t Service::BodyLimit(const std::string& method, const std::string& path) {
    // The comparison is exact, so the large limit applies to this one address and method.
    if (method == "POST" && path == options.basePath + "uploader.php") return maxUploadBody;
    // Other bodies are small: forms, and whatever comes to an address that answers 404.
    return method == "GET" || method == "HEAD" ? 0 : maxApiBody;
}

// An empty result means that Handle has to do the work. Such a request is either a POST to one of
// the three scripts or a GET for a well-formed file token, and Handle relies on that.
std::optional<HttpResponse> Service::Quick(const HttpRequest& request) {
    const std::string& base = options.basePath;
    const std::string filesPrefix = base + "files/";
    bool isFile = request.path.compare(0, filesPrefix.size(), filesPrefix) == 0;
    bool isScript = request.path == base + "api.php" || request.path == base + "api-dev.php" ||
                    request.path == base + "uploader.php";
    if (!isFile && !isScript) return Refusal(404, "no such address");
    if (isScript && request.method != "POST") {
        HttpResponse response = Refusal(405, "this address takes POST only");
        response.allow = "POST";
        return response;
    }
    if (isScript) {
        // A list page at hand goes out from here; everything else waits for a worker.
        bool dev = request.path == base + "api-dev.php";
        if (!dev && request.path != base + "api.php") return std::nullopt;
        // 33 is the length of the form type, so a parameter after it, such as "; charset=UTF-8",
        // does not matter.
        if (request.contentType.compare(0, 33, "application/x-www-form-urlencoded") != 0) return std::nullopt;
        auto inputParams = FormData::Field(request.body, "inputParams");
        if (!inputParams) return std::nullopt;
        auto answer = (dev ? devApi : api)->Cached(*inputParams);
        if (!answer) return std::nullopt;
        return Send(*answer);
    }
    if (request.method != "GET") {
        HttpResponse response = Refusal(405, "this address takes GET only");
        response.allow = "GET";
        return response;
    }
    std::string token = request.path.substr(filesPrefix.size());
    if (!IsFileToken(token)) return Refusal(400, "not a file name of this service");
    // The cached bytes are shared with the response by pointer and not copied. A miss falls
    // through to Download, which fills the cache.
    if (auto bytes = files.Find(token)) {
        HttpResponse response;
        response.contentType = "application/octet-stream";
        response.body = std::move(bytes);
        return response;
    }
    return std::nullopt;
}

HttpResponse Service::Handle(const HttpRequest& request) {
    const std::string& base = options.basePath;
    if (request.path == base + "uploader.php") return Upload(request);
    if (request.path == base + "api.php" || request.path == base + "api-dev.php") {
        Api& target = request.path == base + "api.php" ? *api : *devApi;
        std::optional<std::string> inputParams;
        if (request.contentType.compare(0, 33, "application/x-www-form-urlencoded") == 0)
            inputParams = FormData::Field(request.body, "inputParams");
        // The query string is the fallback; a field in the form body wins when both are present.
        if (!inputParams) inputParams = FormData::Field(request.query, "inputParams");
        if (!inputParams) return Send(Api::Error(400, "the form field inputParams is missing"));
        return Send(target.Handle(*inputParams, request.client));
    }
    // What is left is a file address, as Quick lets nothing else through. The 6 skips "files/":
    // with base "/navaz/" the path "/navaz/files/ab" yields "ab".
    return Download(request.path.substr(base.size() + 6));
}

// The checks run from cheap to costly: form, size, decoding, then the database. The reply is the
// bare token as text, by which the client names the file when it publishes.
HttpResponse Service::Upload(const HttpRequest& request) {
    std::string why;
    auto part = FormData::Part(request.contentType, request.body, "file", why);
    if (!part) return Send(Api::Error(400, "expected a multipart form with a file part \"file\": " + why));
    // 1048576 bytes still pass and 1048577 are refused. BodyLimit alone cannot decide this, since
    // it leaves 16 KiB for the multipart framing.
    if (int64_t(part->size()) > ServiceRules::maxSongBytes)
        return Send(Api::Error(413, "a song file is at most 1 MiB"));
    auto facts = SongCheck::Inspect(*part, why);
    if (!facts) return Send(Api::Error(400, "the file is not a song: " + why));
    // 16 random bytes become the 32 digits that IsFileToken expects.
    auto token = Secrets::RandomHex(16);
    if (!token) return Send(Api::Error(503, "no random numbers available"));
    const Limits& limits = options.limits;
    NewUpload upload{*token, std::string(*part), *facts, request.client, Now()};
    // One upload costs 1 from an hourly allowance of this address. The two byte limits after it
    // cover files that wait to be published.
    UploadLimits uploadLimits{Quota{"upload", request.client, limits.uploadsPerHour, 3600, 1},
                              limits.waitingBytesPerClient, ServiceRules::pendingUploadLimit};
    auto stored = mainStore->StoreUpload(upload, uploadLimits);
    if (!stored) {
        Report("storage failed", stored.Error());
        return Send(Api::Error(500, "the service could not store the file"));
    }
    switch (*stored) {
    case UploadOutcome::OverQuota:
        return Send(Api::Error(429, "too many uploads from this address; try again later"));
    case UploadOutcome::ClientFull:
        return Send(Api::Error(429, "too many unpublished uploads from this address; publish or wait a day"));
    case UploadOutcome::ServiceFull:
        return Send(Api::Error(503, "too many unpublished uploads; try again later"));
    case UploadOutcome::Stored:
        break;
    }
    HttpResponse response;
    response.contentType = "text/plain; charset=utf-8";
    response.body = std::make_shared<const std::string>(*token);
    return response;
}

// Pending, claimed and withdrawn uploads come back from ReadFile as absent, so they answer 404
// just like an unknown token.
HttpResponse Service::Download(const std::string& token) {
    auto file = mainStore->ReadFile(token);
    if (!file) {
        Report("storage failed", file.Error());
        return Send(Api::Error(500, "the service could not read the file"));
    }
    if (!*file) return Send(Api::Error(404, "no such file"));
    // The cache and the response share this one buffer, which is const because other threads may
    // be sending it at the same time.
    auto bytes = std::make_shared<const std::string>(std::move(**file));
    files.Keep(token, bytes);
    HttpResponse response;
    response.contentType = "application/octet-stream";
    response.body = std::move(bytes);
    return response;
}

// Returns -1 after printing the reason. Open must have run first, as it fills in the number of
// workers.
int Service::Bind() {
    HttpSettings settings;
    settings.host = options.host;
    settings.port = options.port;
    settings.tlsCert = options.tlsCert;
    settings.tlsKey = options.tlsKey;
    unsigned cores = std::thread::hardware_concurrency();
    settings.ioThreads =
        options.ioThreads > 0 ? options.ioThreads : int(std::clamp(cores ? cores : 4u, 1u, 16u));
    settings.workers = options.threads;
    settings.maxConnections = options.maxConnections;
    // Every connection is a descriptor; keep room for the databases and the refused ones.
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY) {
        // With a limit of 4096 open files the room is 4096 - 1280 = 2816, so the default of 10000
        // connections drops to 2816. With 1024 the room is negative and the floor of 16 applies.
        auto room = int64_t(descriptors.rlim_cur) - 1024 - 256;
        if (settings.maxConnections > room) {
            settings.maxConnections = int(std::max<int64_t>(16, room));
            std::fprintf(stderr, "navaz-service: at most %d connections (the limit of open files is %lld)\n",
                         settings.maxConnections, static_cast<long long>(descriptors.rlim_cur));
        }
    }
    settings.maxConnectionsPerClient = options.maxConnectionsPerClient;
    settings.headerTimeout = std::chrono::milliseconds(options.headerTimeoutMs);
    settings.bodyTimeout = std::chrono::milliseconds(options.bodyTimeoutMs);
    settings.idleTimeout = std::chrono::milliseconds(options.idleTimeoutMs);
    settings.trustedProxies = options.trustedProxies;
    settings.logRequests = options.logRequests;
    std::string error;
    server = HttpServer::Open(*this, settings, error);
    if (!server) {
        std::fprintf(stderr, "navaz-service: %s\n", error.c_str());
        return -1;
    }
    return server->Port();
}

bool Service::Run() {
    if (!server) return false;
    sweeper = std::thread([this] {
        std::unique_lock lock(sweepLock);
        // wait_for returns false when ten minutes pass without a stop, and that starts a round.
        // The lock is released during Sweep, so setting the flag does not have to wait for the
        // databases.
        while (!sweepWake.wait_for(lock, std::chrono::minutes(10), [this] { return stopping; })) {
            lock.unlock();
            Sweep();
            lock.lock();
        }
    });
    server->Run();
    {
        std::lock_guard lock(sweepLock);
        // The flag is set under the lock so that the sweeper cannot check it, miss the change and
        // then sleep through the notification.
        stopping = true;
    }
    sweepWake.notify_all();
    sweeper.join();
    return true;
}

void Service::Stop() {
    // Before a successful Bind there is no server, and the call does nothing.
    if (server) server->Stop();
}

Service::~Service() {
    // Run joins the thread itself before it returns normally; this covers leaving Run by an
    // exception, as destroying a joinable std::thread ends the program.
    if (sweeper.joinable()) {
        {
            std::lock_guard lock(sweepLock);
            stopping = true;
        }
        sweepWake.notify_all();
        sweeper.join();
    }
    // The server goes before the folder lock is given up. With PostgreSQL dataLock is still -1 and
    // there is nothing to close.
    server.reset();
    if (dataLock >= 0) ::close(dataLock);
}

} // namespace service
