#include "Service.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "PostgresStorage.h"
#include "Secrets.h"
#include "ServiceRules.h"
#include "SongCheck.h"
#include "SqliteStorage.h"

namespace service {

namespace {

// The HTTP library refuses URL-encoded forms above 8 KiB; say so before reading one.
constexpr size_t maxApiBody = 8 * 1024;
// Room for the multipart framing around a song of the largest size.
constexpr size_t maxUploadBody = ServiceRules::maxSongBytes + 16 * 1024;

int64_t Now() {
    return int64_t(std::time(nullptr));
}

// Upload tokens are 128 random bits as 32 lower-case hexadecimal digits; nothing else names a file.
bool IsFileToken(const std::string& name) {
    if (name.size() != 32) return false;
    for (char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

} // namespace

bool Service::ValidBasePath(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.back() != '/' || path.find("//") != std::string::npos)
        return false;
    for (char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '.' || c == '_' || c == '~' || c == '-';
        if (!plain) return false;
    }
    return path.find("/./") == std::string::npos && path.find("/../") == std::string::npos;
}

std::string Service::MainDatabase(const std::string& dataDir) {
    return dataDir + "/navaz.sqlite";
}

std::string Service::DevDatabase(const std::string& dataDir) {
    return dataDir + "/navaz-dev.sqlite";
}

std::unique_ptr<Storage> Service::OpenStorage(const ServiceOptions& options, bool dev, int connections,
                                              std::string& error) {
    if (!options.postgres.empty()) {
        // A server's connection slots are shared with everything else on it (100 by default).
        return PostgresStorage::Open(options.postgres, dev ? "navaz_dev" : "navaz", std::min(connections, 32),
                                     error);
    }
    return SqliteStorage::Open(dev ? DevDatabase(options.dataDir) : MainDatabase(options.dataDir),
                               connections, error);
}

std::unique_ptr<Service> Service::Open(const ServiceOptions& options, std::string& error) {
    if (options.apiKey.empty()) {
        error = "no API key (give --api-key or set NAVAZ_API_KEY)";
        return nullptr;
    }
    if (!ValidBasePath(options.basePath)) {
        error = "the base path must look like / or /navaz/";
        return nullptr;
    }
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        error = "HTTPS needs both --tls-cert and --tls-key";
        return nullptr;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec) {
        error = "cannot create the data folder " + options.dataDir + ": " + ec.message();
        return nullptr;
    }
    ::chmod(options.dataDir.c_str(), 0700);
    std::unique_ptr<Service> service(new Service());
    service->options = options;
    int connections = std::max(2, options.threads);
    service->mainStore = OpenStorage(options, false, connections, error);
    if (!service->mainStore) return nullptr;
    service->devStore = OpenStorage(options, true, 4, error);
    if (!service->devStore) return nullptr;
    service->api = std::make_unique<Api>(*service->mainStore, *service->mainStore, options.apiKey, Now);
    service->devApi = std::make_unique<Api>(*service->devStore, *service->mainStore, options.apiKey, Now);
    // A purge that fails is tried again by the next one; stale uploads only cost disk until then.
    (void)service->mainStore->PurgeUploadsBefore(Now() - ServiceRules::uploadLifetime);
    if (options.tlsCert.empty()) {
        service->server = std::make_unique<httplib::Server>();
    } else {
        auto tls = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
        if (!tls->is_valid()) {
            error = "cannot load the TLS certificate " + options.tlsCert + " with its key";
            return nullptr;
        }
        service->server = std::move(tls);
    }
    service->Route();
    return service;
}

void Service::Send(httplib::Response& response, const Answer& answer) {
    response.status = answer.status;
    response.set_content(answer.body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                         "application/json; charset=utf-8");
}

void Service::Route() {
    httplib::Server& server = *this->server;
    const std::string& base = options.basePath;
    int threads = std::max(4, options.threads);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    // Headers and body go out in separate writes; without this, Nagle holds the body back.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(maxUploadBody);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(10000);

    // Refuse an oversized body from its Content-Length before any of it is read.
    server.set_pre_routing_handler([base](const httplib::Request& request, httplib::Response& response) {
        if (!request.has_header("Content-Length")) return httplib::Server::HandlerResponse::Unhandled;
        size_t limit = request.path == base + "uploader.php" ? maxUploadBody : maxApiBody;
        auto length = request.get_header_value<uint64_t>("Content-Length");
        if (length > limit) {
            Send(response, Api::Error(413, "the request is too large"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    auto apiRoute = [](Api& target) {
        return [&target](const httplib::Request& request, httplib::Response& response) {
            if (!request.has_param("inputParams")) {
                Send(response, Api::Error(400, "the form field inputParams is missing"));
                return;
            }
            Send(response, target.Handle(request.get_param_value("inputParams")));
        };
    };
    // Routes are regular expressions; paths hold only plain characters, of which only the dot
    // means something else there.
    auto literal = [](const std::string& path) {
        std::string pattern;
        for (char c : path)
            pattern += c == '.' ? std::string("\\.") : std::string(1, c);
        return pattern;
    };
    server.Post(literal(base + "api.php"), apiRoute(*api));
    server.Post(literal(base + "api-dev.php"), apiRoute(*devApi));
    server.Post(
        literal(base + "uploader.php"),
        [this](const httplib::Request& request, httplib::Response& response) { Upload(request, response); });
    server.Get(literal(base + "files/") + "(.*)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   Download(request, response);
               });

    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        const char* message = response.status == 404   ? "no such address"
                              : response.status == 413 ? "the request is too large"
                                                       : "bad request";
        Send(response, Api::Error(response.status, message));
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            std::fprintf(stderr, "navaz-service: a request failed unexpectedly\n");
            Send(response, Api::Error(500, "the service could not complete the request"));
        });
    if (options.logRequests) {
        // Paths and statuses only: bodies carry the API key and login tokens.
        server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
            std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
        });
    }
}

void Service::Upload(const httplib::Request& request, httplib::Response& response) {
    if (!request.is_multipart_form_data() || !request.has_file("file")) {
        Send(response, Api::Error(400, "expected a multipart form with a file part \"file\""));
        return;
    }
    const std::string& bytes = request.get_file_value("file").content;
    if (int64_t(bytes.size()) > ServiceRules::maxSongBytes) {
        Send(response, Api::Error(413, "a song file is at most 1 MiB"));
        return;
    }
    std::string why;
    auto facts = SongCheck::Inspect(bytes, why);
    if (!facts) {
        Send(response, Api::Error(400, "the file is not a song: " + why));
        return;
    }
    int64_t now = Now();
    (void)mainStore->PurgeUploadsBefore(now - ServiceRules::uploadLifetime);
    auto pendingBytes = mainStore->PendingUploadBytes(now - ServiceRules::uploadLifetime);
    if (!pendingBytes) {
        Send(response, Api::Error(500, "the service could not store the file"));
        return;
    }
    if (*pendingBytes + int64_t(bytes.size()) > ServiceRules::pendingUploadLimit) {
        Send(response, Api::Error(503, "too many unpublished uploads; try again later"));
        return;
    }
    auto token = Secrets::RandomHex(16);
    if (!token) {
        Send(response, Api::Error(503, "no random numbers available"));
        return;
    }
    auto stored = mainStore->StoreUpload(*token, bytes, *facts, now);
    if (!stored) {
        std::fprintf(stderr, "navaz-service: storage failed: %s\n", stored.Error().message.c_str());
        Send(response, Api::Error(500, "the service could not store the file"));
        return;
    }
    response.status = 200;
    response.set_content(*token, "text/plain; charset=utf-8");
}

void Service::Download(const httplib::Request& request, httplib::Response& response) {
    std::string name = request.matches.size() > 1 ? std::string(request.matches[1]) : std::string();
    if (!IsFileToken(name)) {
        Send(response, Api::Error(400, "not a file name of this service"));
        return;
    }
    auto file = mainStore->ReadFile(name);
    if (!file) {
        std::fprintf(stderr, "navaz-service: storage failed: %s\n", file.Error().message.c_str());
        Send(response, Api::Error(500, "the service could not read the file"));
        return;
    }
    if (!*file) {
        Send(response, Api::Error(404, "no such file"));
        return;
    }
    response.status = 200;
    response.set_content(std::move(**file), "application/octet-stream");
}

int Service::Bind() {
    if (options.port == 0) return server->bind_to_any_port(options.host);
    return server->bind_to_port(options.host, options.port) ? options.port : -1;
}

bool Service::Run() {
    sweeper = std::thread([this] {
        std::unique_lock lock(sweepLock);
        while (!sweepWake.wait_for(lock, std::chrono::hours(1), [this] { return stopping; })) {
            auto purged = mainStore->PurgeUploadsBefore(Now() - ServiceRules::uploadLifetime);
            if (!purged)
                std::fprintf(stderr, "navaz-service: storage failed: %s\n", purged.Error().message.c_str());
        }
    });
    bool ran = server->listen_after_bind();
    {
        std::lock_guard lock(sweepLock);
        stopping = true;
    }
    sweepWake.notify_all();
    sweeper.join();
    return ran;
}

void Service::Stop() {
    server->stop();
}

Service::~Service() {
    if (sweeper.joinable()) {
        {
            std::lock_guard lock(sweepLock);
            stopping = true;
        }
        sweepWake.notify_all();
        sweeper.join();
    }
}

} // namespace service
