#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace service {

// One request as the service sees it, its body read whole.
struct HttpRequest {
    std::string method;
    std::string path;  // the target up to "?", as it was sent
    std::string query; // after "?"
    std::string contentType;
    std::string body;
    std::string client; // whose request this is, for the quotas: see HttpServer::ClientKey
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::shared_ptr<const std::string> body;
    int retryAfter = 0; // seconds; 0 sends no Retry-After
    std::string allow;  // the Allow header of a 405
};

// What the server asks of the service behind it.
class HttpHandler {
  public:
    virtual ~HttpHandler() = default;
    // On an I/O thread, once the header is in: the largest body the request may carry. Never blocks.
    virtual size_t BodyLimit(const std::string& method, const std::string& path) = 0;
    // On an I/O thread: an answer that needs no database (a cached file, a malformed address), or
    // nothing to have Handle answer on a worker. Never blocks.
    virtual std::optional<HttpResponse> Quick(const HttpRequest& request) = 0;
    // On a worker thread, which may wait for the database.
    virtual HttpResponse Handle(const HttpRequest& request) = 0;
    // Any thread: the answer to a request the server refuses by itself (413, 431, 503 …).
    virtual HttpResponse Refusal(int status, const std::string& message) = 0;
};

struct HttpSettings {
    std::string host = "127.0.0.1";
    int port = 0;                // 0: any free port
    std::string tlsCert, tlsKey; // PEM files; both set: HTTPS only
    int ioThreads = 4;
    int workers = 8;                                 // threads that run Handle
    size_t maxQueued = 4096;                         // requests waiting for a worker; 503 past it
    size_t maxBodyBytes = size_t(256) * 1024 * 1024; // bodies being read or handled, all together
    int maxConnections = 10000;                      // 503 past it
    int maxConnectionsPerClient = 256;               // per ClientKey; 503 past it
    std::chrono::milliseconds headerTimeout{5000};   // from a request's first byte to its blank line
    std::chrono::milliseconds bodyTimeout{10000};    // from the header to the body's last byte
    std::chrono::milliseconds idleTimeout{30000};    // a kept-alive connection waiting for a request
    std::chrono::milliseconds writeTimeout{10000};   // an answer on its way out
    std::vector<std::string> trustedProxies;         // addresses whose X-Forwarded-For is believed
    bool logRequests = false;
};

// HTTP/1.1 on Boost.Asio and Boost.Beast: a few I/O threads own every connection, and only the
// handlers that need the database take one of the workers, so an idle or slow connection costs a
// socket and a few kilobytes, not a thread. Requests on one connection are answered in the order
// they came (pipelining); a connection whose body is refused is answered and closed, never read on.
class HttpServer {
  public:
    // Loads the TLS files, binds and listens; nothing with `error` set when it cannot.
    static std::unique_ptr<HttpServer> Open(HttpHandler& handler, const HttpSettings& settings,
                                            std::string& error);
    ~HttpServer();

    int Port() const;
    // Serves until Stop; the calling thread is one of the I/O threads.
    void Run();
    // From any thread: stops accepting, lets answers in progress go out (a second at most), ends Run.
    void Stop();

    // The key that per-client limits count under: the address as text, an IPv6 address cut to its
    // /64 (one home or phone holds a whole /64), an IPv4-mapped one as IPv4. Empty for no address.
    static std::string ClientKey(const std::string& address);

    struct Impl;

  private:
    explicit HttpServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
};

} // namespace service
