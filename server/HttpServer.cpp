/*
 * Serves HTTP/1 with or without TLS on a fixed set of single-threaded I/O contexts and a worker
 * pool. Accept runs on context 0 and deals connections out in turn; a Session then loops through
 * header, body, dispatch and answer on its own context. Quick answers are made on the I/O thread,
 * the rest by a worker that posts its response back. Sessions stay alive through the handlers that
 * hold them, and their destructor gives back what they counted in the shared Impl. The order is
 * Open, then Run, which blocks until Stop.
 */
#include "HttpServer.h"

// Boost 1.74's asio uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

namespace {

// Over-cap connections are answered 503 and closed; past this many of them at once, they are
// closed without an answer.
constexpr int maxRefusing = 1024;
// A closed connection's input is read and thrown away for this long (and at most this much), so
// that the answer is not lost to a reset while the client is still sending a refused body.
constexpr auto lingerTime = std::chrono::seconds(2);
constexpr size_t lingerBytes = 1024 * 1024;

std::string DateHeader() {
    // Kept per thread, so no lock is needed, and the text is formatted again only when the second
    // changes.
    thread_local std::time_t shown = 0;
    thread_local char text[64];
    std::time_t now = std::time(nullptr);
    if (now != shown) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        shown = now;
    }
    return text;
}

} // namespace

struct HttpServer::Impl {
    // Context 0 also carries the acceptor and the retry timer, so accepting and stopping run on
    // one thread. Counts below one are raised to one, for contexts and workers alike.
    Impl(HttpHandler& handler, const HttpSettings& settings)
        : handler(handler), settings(settings), contexts(MakeContexts(settings.ioThreads)),
          acceptor(*contexts[0]), retry(*contexts[0]), workers(size_t(std::max(1, settings.workers))) {}

    // One context per I/O thread, each run by that thread alone: a connection's handlers never
    // change threads, which a context shared by many threads would make them do at every step.
    static std::vector<std::unique_ptr<asio::io_context>> MakeContexts(int count) {
        std::vector<std::unique_ptr<asio::io_context>> made;
        for (int i = 0; i < std::max(1, count); ++i)
            made.push_back(std::make_unique<asio::io_context>(1));
        return made;
    }

    void Accept();
    // Counts a new connection in; false (and counted as refusing) past a cap.
    bool Admit(const std::string& key, bool proxy);
    // Undoes what Admit counted, so it must get the same key and proxy flag, and Admit's result.
    void Leave(const std::string& key, bool proxy, bool admitted);
    // The key to report for a request: the peer's own, or the forwarded one when the peer is a
    // known proxy.
    std::string ClientOf(const std::string& peerKey, bool proxy, beast::string_view forwarded) const;

    // Held by reference and called from I/O threads and workers at once, so it must outlive the
    // server and bear concurrent calls.
    HttpHandler& handler;
    HttpSettings settings;
    // Empty means plain HTTP; Accept picks the session's stream type by it.
    std::optional<asio::ssl::context> tls;
    // Holds ClientKey results rather than the configured text, so that they compare with a peer's
    // key. Filled before Run and only read afterwards.
    std::set<std::string> proxies;
    // Requests handed to the workers and not yet handled, the running ones included.
    std::atomic<size_t> queued{0};
    // Body bytes reserved from the header on, before they arrive, so this is a bound on what may
    // come and not a measure of what has.
    std::atomic<size_t> bodyBytes{0};
    std::atomic<int> busy{0}; // requests between their header and their answer's last byte
    std::atomic<bool> stopping{false};
    // Guards the three counters below, which sessions on different threads change.
    std::mutex clientsLock;
    int open = 0;
    int refusing = 0;
    std::unordered_map<std::string, int> perClient;
    // The sessions live in the I/O contexts' handlers and count themselves out of the state above
    // when those destroy them, so the contexts go before that state; the workers post back into
    // the contexts, so they are joined (destroyed) before them.
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    // Touched on context 0's thread alone, hence not atomic.
    size_t nextContext = 0;
    tcp::acceptor acceptor;
    // Serves both the pause after a failed accept and the polling in Stop.
    asio::steady_timer retry;
    asio::thread_pool workers;
};

namespace {

// Deadlines and the socket belong to the TCP stream at the bottom, under TLS or not; this reaches
// it in both cases.
template <class Stream> beast::tcp_stream& Lowest(Stream& stream) {
    return beast::get_lowest_layer(stream);
}

// One connection: reads a request, answers it, and reads the next, with a deadline on every wait.
// At most one read or write is pending at a time, and every handler runs on the one thread of the
// connection's context, so the state needs no lock.
template <class Stream> class Session : public std::enable_shared_from_this<Session<Stream>> {
  public:
    Session(HttpServer::Impl& server, Stream stream, std::string key, bool proxy, bool admitted)
        : server(server), stream(std::move(stream)), key(std::move(key)), proxy(proxy), admitted(admitted) {}

    // Runs once no handler holds the session any more. A reservation left by a body that was never
    // answered is returned here, along with the connection's place in the counts.
    ~Session() {
        ReleaseBody();
        server.Leave(key, proxy, admitted);
    }

    void Start() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            WaitForRequest();
        } else {
            // The handshake must end within the header deadline, so a silent client cannot hold
            // the connection.
            Lowest(stream).expires_after(server.settings.headerTimeout);
            stream.async_handshake(asio::ssl::stream_base::server,
                                   [self = this->shared_from_this()](const ErrorCode& ec) {
                                       if (ec) return self->Drop();
                                       self->WaitForRequest();
                                   });
        }
    }

  private:
    // A new connection has the header deadline for its first byte; a kept-alive one the idle limit.
    void WaitForRequest() {
        // A client may send its next request before it has the last answer; those bytes are
        // already here and no read would report them.
        if (buffer.size() > 0) return ReadHeader();
        // An idle connection keeps no more than a small buffer, whatever its last request needed.
        buffer.shrink_to_fit();
        Lowest(stream).expires_after(first ? server.settings.headerTimeout : server.settings.idleTimeout);
        // Waits for some first bytes apart from the header, so that a long idle limit does not
        // also become the time allowed for sending a header.
        stream.async_read_some(buffer.prepare(512),
                               [self = this->shared_from_this()](const ErrorCode& ec, size_t n) {
                                   if (ec) return self->Drop();
                                   self->buffer.commit(n);
                                   self->ReadHeader();
                               });
    }

    void ReadHeader() {
        // A parser reads one message, so each request gets a new one. The buffer stays, since it
        // may hold bytes beyond the last message.
        parser.emplace();
        parser->header_limit(8 * 1024);
        // The parser would judge Content-Length against its own default; the handler's limit,
        // known once the path is, decides instead. (Not boost::none: this Beast compares a length
        // with an empty limit as over it.)
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        Lowest(stream).expires_after(server.settings.headerTimeout);
        http::async_read_header(
            stream, buffer, *parser,
            [self = this->shared_from_this()](const ErrorCode& ec, size_t) { self->OnHeader(ec); });
    }

    void OnHeader(const ErrorCode& ec) {
        // The client is gone or too slow, so the connection closes without an answer.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
            return Drop();
        if (ec == http::error::header_limit) return Refuse(431, "the request header is too large");
        if (ec == http::error::body_limit) return Refuse(413, "the request is too large");
        if (ec) return Refuse(400, "not an HTTP request");
        // Counted only from here, after the refusals above; `counted` lets Finished take it back
        // exactly once, whether by an answer or by Drop.
        ++server.busy;
        counted = true;
        // A connection over the cap is refused only after its header is read, so the client gets a
        // proper answer to its request.
        if (!admitted) return Refuse(503, "too many connections; try again shortly", 5);
        auto& message = parser->get();
        request = HttpRequest{};
        request.method = std::string(message.method_string());
        beast::string_view target = message.target();
        // "/a?b=1" becomes the path "/a" and the query "b=1". Neither is unescaped here.
        size_t question = target.find('?');
        request.path = std::string(target.substr(0, question));
        if (question != beast::string_view::npos) request.query = std::string(target.substr(question + 1));
        size_t limit = server.handler.BodyLimit(request.method, request.path);
        auto length = parser->content_length();
        if (length && *length > limit) return Refuse(413, "the request is too large");
        // A chunked body does not say its size beforehand, so the full limit is reserved for it. A
        // request with neither a length nor chunks has no body and reserves nothing.
        size_t want = length ? size_t(*length) : parser->chunked() ? limit : 0;
        if (want > 0) {
            // Adding first and testing after keeps two threads from both taking the last room.
            // With a cap of 100 and two bodies of 60, the second sees 60 + 60 = 120, gives its 60
            // back and is refused.
            if (server.bodyBytes.fetch_add(want) + want > server.settings.maxBodyBytes) {
                server.bodyBytes.fetch_sub(want);
                return Refuse(503, "the service is busy; try again shortly", 1);
            }
            // Set only once the reservation stands, so that ReleaseBody does not return bytes
            // already given back above.
            reserved = want;
        }
        // From here the parser enforces the handler's limit, which is what stops a chunked body
        // that grows past it.
        parser->body_limit(limit);
        if (parser->is_done()) return Dispatch();
        // Such a client holds its body back until told to go on. The refusals above come first, so
        // a body that would be turned down need not be sent.
        if (beast::iequals(message[http::field::expect], "100-continue")) {
            // Static because the write uses the text after this function has returned.
            static const std::string proceed = "HTTP/1.1 100 Continue\r\n\r\n";
            Lowest(stream).expires_after(server.settings.writeTimeout);
            asio::async_write(stream, asio::buffer(proceed),
                              [self = this->shared_from_this()](const ErrorCode& ec, size_t) {
                                  if (ec) return self->Drop();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        // One deadline for the whole body; it is not renewed as pieces arrive.
        Lowest(stream).expires_after(server.settings.bodyTimeout);
        http::async_read(stream, buffer, *parser,
                         [self = this->shared_from_this()](const ErrorCode& ec, size_t) {
                             if (ec == http::error::body_limit)
                                 return self->Refuse(413, "the request is too large");
                             if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
                                 ec == asio::error::eof || ec == asio::error::connection_reset)
                                 return self->Drop();
                             if (ec) return self->Refuse(400, "the request body is malformed");
                             self->Dispatch();
                         });
    }

    void Dispatch() {
        auto& message = parser->get();
        keepAlive = message.keep_alive();
        http10 = message.version() == 10;
        request.contentType = std::string(message[http::field::content_type]);
        // Moved out to avoid a copy; the parser is not used again until ReadHeader replaces it.
        request.body = std::move(message.body());
        request.client = server.ClientOf(key, proxy, message["X-Forwarded-For"]);
        // Runs on the I/O thread, where a slow answer would hold up the context's other
        // connections.
        if (auto quick = server.handler.Quick(request)) return Respond(std::move(*quick), !keepAlive);
        // fetch_add gives the count before this request. With maxQueued at 10, the eleventh sees
        // 10, takes itself back and is refused, but its connection may stay open because its body
        // has been read.
        if (server.queued.fetch_add(1) >= server.settings.maxQueued) {
            --server.queued;
            HttpResponse busy = server.handler.Refusal(503, "the service is busy; try again shortly");
            busy.retryAfter = 1;
            return Respond(std::move(busy), !keepAlive);
        }
        // No read or write is pending while the worker runs, so it may use the request without a
        // lock. The captured pointer keeps the session alive meanwhile.
        asio::post(server.workers, [self = this->shared_from_this()] {
            HttpResponse response;
            // An exception must not leave the worker, and the client still needs an answer, so it
            // becomes a 500.
            try {
                response = self->server.handler.Handle(self->request);
            } catch (...) {
                std::fprintf(stderr, "navaz-service: a request failed unexpectedly\n");
                response = self->server.handler.Refusal(500, "the service could not complete the request");
            }
            --self->server.queued;
            // The stream may be used only on its own context's thread, so the answer goes back
            // there to be written.
            asio::post(self->stream.get_executor(), [self, response = std::move(response)]() mutable {
                self->Respond(std::move(response), !self->keepAlive);
            });
        });
    }

    // Closes after the answer, because an unread or malformed body leaves no known place where the
    // next request would begin.
    void Refuse(int status, const char* message, int retryAfter = 0) {
        HttpResponse response = server.handler.Refusal(status, message);
        response.retryAfter = retryAfter;
        Respond(std::move(response), true);
    }

    void Respond(HttpResponse response, bool close) {
        // The reservation ends before the answer is written, so a slow reader of the answer does
        // not keep others from sending bodies.
        ReleaseBody();
        if (server.settings.logRequests) {
            // Paths and statuses only: bodies carry the API key and login tokens.
            std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
        }
        // While the server is stopping, even a client that asked to keep the connection is told
        // that it ends.
        close = close || server.stopping;
        // A missing body becomes an empty one, so that the length and the buffers below need no
        // special case.
        body = response.body ? response.body : std::make_shared<const std::string>();
        head = "HTTP/1.1 " + std::to_string(response.status) + " " +
               std::string(http::obsolete_reason(http::int_to_status(unsigned(response.status)))) +
               "\r\nDate: " + DateHeader() + "\r\nContent-Type: " + response.contentType +
               "\r\nContent-Length: " + std::to_string(body->size()) + "\r\n";
        // HTTP/1.1 keeps a connection open unless told otherwise, while a 1.0 client must be told
        // that it stays open.
        if (close) {
            head += "Connection: close\r\n";
        } else if (http10) {
            head += "Connection: keep-alive\r\n";
        }
        if (response.retryAfter > 0) head += "Retry-After: " + std::to_string(response.retryAfter) + "\r\n";
        if (!response.allow.empty()) head += "Allow: " + response.allow + "\r\n";
        head += "\r\n";
        // The buffers only point at the text, so `head` and `body` are members that last until the
        // write ends.
        std::array<asio::const_buffer, 2> buffers{asio::buffer(head), asio::buffer(*body)};
        Lowest(stream).expires_after(server.settings.writeTimeout);
        asio::async_write(stream, buffers,
                          [self = this->shared_from_this(), close](const ErrorCode& ec, size_t) {
                              // The request stops being busy before anything else, on failure too,
                              // since Stop waits for that count to reach zero.
                              self->Finished();
                              if (ec) return self->Drop();
                              if (close) return self->Close();
                              self->first = false;
                              self->WaitForRequest();
                          });
    }

    void Finished() {
        if (counted) --server.busy;
        counted = false;
    }

    // Harmless to call twice: Respond calls it and the destructor calls it again, with `reserved`
    // at zero by then.
    void ReleaseBody() {
        if (reserved > 0) server.bodyBytes.fetch_sub(reserved);
        reserved = 0;
    }

    // After the last answer: the client learns of the end from the answer, then from the FIN; what
    // it still sends meanwhile is read and dropped.
    void Close() {
        // Without TLS only the sending side is shut, so input can still be drained. With TLS the
        // shutdown exchange takes that place, under the same time limit.
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            ErrorCode ignored;
            stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            Lowest(stream).expires_after(lingerTime);
            Linger();
        } else {
            Lowest(stream).expires_after(lingerTime);
            stream.async_shutdown([self = this->shared_from_this()](const ErrorCode&) { self->Drop(); });
        }
    }

    void Linger() {
        buffer.clear();
        // Reads below any TLS layer and does not renew the deadline, so the time set in Close
        // bounds the whole draining however steadily the client sends.
        Lowest(stream).async_read_some(buffer.prepare(4096),
                                       [self = this->shared_from_this()](const ErrorCode& ec, size_t n) {
                                           self->lingered += n;
                                           if (ec || self->lingered > lingerBytes) return self->Drop();
                                           self->Linger();
                                       });
    }

    // Finished covers requests that end without an answer, such as a body that timed out. No new
    // operation starts after the close, so the session goes when its last handler does.
    void Drop() {
        Finished();
        ErrorCode ignored;
        Lowest(stream).socket().close(ignored);
    }

    HttpServer::Impl& server;
    Stream stream;
    // The peer's ClientKey, kept because the destructor needs it when the socket may already be
    // closed.
    const std::string key;
    const bool proxy;
    const bool admitted;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    HttpRequest request;
    bool first = true;
    bool keepAlive = false;
    bool http10 = false;
    bool counted = false;
    // This session's share of server.bodyBytes; zero when it holds none.
    size_t reserved = 0;
    std::string head;
    // Shared with whoever made the response, so the bytes are sent without being copied.
    std::shared_ptr<const std::string> body;
    size_t lingered = 0;
};

} // namespace

// Turns an address into the unit that is counted as one client, or an empty string when the text
// is no address. An IPv4 address written in IPv6 form becomes plain IPv4, so both forms count
// together.
std::string HttpServer::ClientKey(const std::string& text) {
    ErrorCode ec;
    auto address = asio::ip::make_address(text, ec);
    if (ec) return {};
    if (address.is_v4()) return address.to_v4().to_string();
    auto v6 = address.to_v6();
    if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).to_string();
    auto bytes = v6.to_bytes();
    // Clears bytes 8 to 15 and keeps the first 64 bits, so addresses within one /64 network share
    // a key.
    for (size_t i = 8; i < bytes.size(); ++i)
        bytes[i] = 0;
    return asio::ip::address_v6(bytes).to_string() + "/64";
}

bool HttpServer::Impl::Admit(const std::string& key, bool proxy) {
    std::lock_guard lock(clientsLock);
    // The lookup may add a new key at zero, but zero is below a positive limit, so that key is
    // counted just below and no empty entry stays. Proxies skip the per-client limit because many
    // clients share their address.
    bool room = open < settings.maxConnections && (proxy || settings.maxConnectionsPerClient <= 0 ||
                                                   perClient[key] < settings.maxConnectionsPerClient);
    if (!room) {
        ++refusing;
        return false;
    }
    ++open;
    if (!proxy) ++perClient[key];
    return true;
}

void HttpServer::Impl::Leave(const std::string& key, bool proxy, bool admitted) {
    std::lock_guard lock(clientsLock);
    if (!admitted) {
        --refusing;
        return;
    }
    --open;
    if (proxy) return;
    auto found = perClient.find(key);
    // Erased at zero, so the map holds connected clients only and does not grow with past ones.
    if (found != perClient.end() && --found->second <= 0) perClient.erase(found);
}

std::string HttpServer::Impl::ClientOf(const std::string& peerKey, bool proxy,
                                       beast::string_view forwarded) const {
    // A header from a peer that is not a known proxy is ignored, since a client can write what it
    // likes there.
    if (!proxy || forwarded.empty()) return peerKey;
    // The proxy appends the address it saw to whatever the client sent; only that last one is its word.
    size_t comma = forwarded.rfind(',');
    beast::string_view last = comma == beast::string_view::npos ? forwarded : forwarded.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t'))
        last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t'))
        last.remove_suffix(1);
    std::string key = ClientKey(std::string(last));
    // Text that is no address falls back to the proxy's own key.
    return key.empty() ? peerKey : key;
}

void HttpServer::Impl::Accept() {
    // Chosen before the connection exists, because the new socket is bound to this context from
    // the start. With four contexts, connections go to 0, 1, 2, 3 and then 0 again.
    asio::io_context& home = *contexts[nextContext++ % contexts.size()];
    acceptor.async_accept(home, [this](const ErrorCode& ec, tcp::socket socket) {
        // Ends the chain of accepts, as no further one is started.
        if (stopping) return;
        if (ec) {
            // Out of descriptors or memory: wait a little instead of spinning on the error.
            if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
                ec == asio::error::no_memory) {
                retry.expires_after(std::chrono::milliseconds(50));
                retry.async_wait([this](const ErrorCode&) { Accept(); });
                return;
            }
            return Accept();
        }
        ErrorCode peerError;
        auto peer = socket.remote_endpoint(peerError);
        // The client has already gone. Nothing is counted yet, so there is nothing to take back.
        if (peerError) return Accept();
        std::string address = peer.address().to_string();
        bool proxy = proxies.count(ClientKey(address)) > 0;
        std::string key = ClientKey(address);
        bool admitted = Admit(key, proxy);
        if (!admitted) {
            std::lock_guard lock(clientsLock);
            // Admit has already counted this one, so with 1024 being refused the next makes 1025
            // and is closed. No session exists to call Leave for it, hence the decrement by hand.
            if (refusing > maxRefusing) {
                --refusing;
                ErrorCode ignored;
                socket.close(ignored);
                return Accept();
            }
        }
        // Sends small answers without waiting to fill a packet. A failure only costs speed and is
        // ignored.
        socket.set_option(tcp::no_delay(true), peerError);
        // The session starts on its own context's thread, where all of it then runs.
        auto executor = socket.get_executor();
        if (tls) {
            using TlsStream = beast::ssl_stream<beast::tcp_stream>;
            auto session = std::make_shared<Session<TlsStream>>(
                *this, TlsStream(beast::tcp_stream(std::move(socket)), *tls), key, proxy, admitted);
            asio::post(executor, [session] { session->Start(); });
        } else {
            auto session = std::make_shared<Session<beast::tcp_stream>>(
                *this, beast::tcp_stream(std::move(socket)), key, proxy, admitted);
            asio::post(executor, [session] { session->Start(); });
        }
        Accept();
    });
}

HttpServer::HttpServer(std::unique_ptr<Impl> state) : impl(std::move(state)) {}

// Stopping the contexts starts no new handlers, and joining lets running workers finish while the
// state they use still exists. The members are destroyed after that.
HttpServer::~HttpServer() {
    for (auto& context : impl->contexts)
        context->stop();
    impl->workers.join();
}

// Checks settings and binds the port, but accepts nothing until Run. On failure it returns null
// with the reason in `error`.
std::unique_ptr<HttpServer> HttpServer::Open(HttpHandler& handler, const HttpSettings& settings,
                                             std::string& error) {
    auto impl = std::make_unique<Impl>(handler, settings);
    for (const std::string& proxy : settings.trustedProxies) {
        std::string key = ClientKey(proxy);
        if (key.empty()) {
            error = "not an address: " + proxy;
            return nullptr;
        }
        impl->proxies.insert(key);
    }
    if (!settings.tlsCert.empty()) {
        impl->tls.emplace(asio::ssl::context::tls_server);
        ErrorCode ec;
        impl->tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                                   asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                                   asio::ssl::context::no_tlsv1_1,
                               ec);
        impl->tls->use_certificate_chain_file(settings.tlsCert, ec);
        // The key is loaded after the certificate, and only if that worked, so `ec` keeps the
        // first of the two errors.
        if (!ec) impl->tls->use_private_key_file(settings.tlsKey, asio::ssl::context::pem, ec);
        if (ec) {
            error = "cannot load the TLS certificate " + settings.tlsCert + " with its key: " + ec.message();
            return nullptr;
        }
    }
    ErrorCode ec;
    auto address = asio::ip::make_address(settings.host, ec);
    if (ec) {
        error = "not an address to listen on: " + settings.host;
        return nullptr;
    }
    tcp::endpoint endpoint(address, uint16_t(settings.port));
    impl->acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted server bind while old connections on the port are still winding down. Each
    // step runs only if the one before succeeded, so `ec` names the first failure.
    if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error =
            "cannot listen on " + settings.host + ":" + std::to_string(settings.port) + ": " + ec.message();
        return nullptr;
    }
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

// Asks the socket rather than the settings: with port 0 the system picks one, and this tells
// which.
int HttpServer::Port() const {
    return impl->acceptor.local_endpoint().port();
}

void HttpServer::Run() {
    // Posted rather than called, so that the first accept also starts on context 0's thread.
    asio::post(*impl->contexts[0], [this] { impl->Accept(); });
    // Contexts without work would return from run() at once.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep;
    for (auto& context : impl->contexts)
        keep.push_back(asio::make_work_guard(*context));
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread runs context 0 itself: four contexts need three new
    // threads.
    for (size_t i = 1; i < impl->contexts.size(); ++i)
        threads.emplace_back([this, i] { impl->contexts[i]->run(); });
    impl->contexts[0]->run();
    for (auto& thread : threads)
        thread.join();
}

void HttpServer::Stop() {
    // Posted, so Stop returns at once and may be called from another thread while Run blocks; the
    // acceptor is then touched on its own thread.
    asio::post(*impl->contexts[0], [this] {
        // Set before the acceptor closes, so that the cancelled accept finds it and starts no
        // other.
        impl->stopping = true;
        ErrorCode ignored;
        impl->acceptor.close(ignored);
        // Answers already being made may still go out; then everything ends.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        auto wait = std::make_shared<std::function<void()>>();
        *wait = [this, deadline, wait] {
            // Checked about every 20 milliseconds, up to some 50 times within the second. Idle
            // connections are not busy and do not delay the end.
            if (impl->busy == 0 || std::chrono::steady_clock::now() >= deadline) {
                for (auto& context : impl->contexts)
                    context->stop();
                *wait = nullptr;
                return;
            }
            // This cancels a pending accept pause, whose handler still calls Accept; with the
            // acceptor closed that fails and ends at the `stopping` check.
            impl->retry.expires_after(std::chrono::milliseconds(20));
            impl->retry.async_wait([wait](const ErrorCode&) {
                if (*wait) (*wait)();
            });
        };
        (*wait)();
    });
}

} // namespace service
