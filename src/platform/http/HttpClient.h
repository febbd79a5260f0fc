#pragma once
// The HTTP client: form POSTs, multipart POSTs with one file part and GETs, each with its own
// time-outs. Transfers run off the main thread; their results reach the main thread through
// Drain, which the app runs once a frame among the completion drains, so a routine that
// co_awaits the Pending resumes in the frame its answer arrived. Send and Drain: main thread.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Pending.h"

namespace platform {

struct HttpFilePart {
    std::string name;        // the form field
    std::string fileName;    // as the receiver sees it
    std::string contentType; // "application/octet-stream"
    std::string bytes;
};

struct HttpRequest {
    enum class Method { Get, Post };

    Method method = Method::Get;
    std::string url;
    // POST: a URL-encoded form of these fields, or, with `file`, a multipart form of the fields
    // and the file part.
    std::vector<std::pair<std::string, std::string>> form;
    std::optional<HttpFilePart> file;

    // Seconds; 0 is no limit. `totalSeconds` bounds the whole exchange, connect included;
    // `stallSeconds` ends a transfer that moved no byte for that long (for uploads, whose
    // total time depends on the line).
    double connectSeconds = 30;
    double totalSeconds = 30;
    double stallSeconds = 0;
    // An answer longer than this fails as a connection error rather than filling memory.
    size_t maxAnswerBytes = 16u << 20;
};

struct HttpResult {
    enum class Kind {
        Success,         // an answer with a status below 400
        ConnectionError, // no answer: refused, unreachable, TLS, time-out, too large
        ProtocolError,   // an answer with a status of 400 or more
    };

    Kind kind = Kind::ConnectionError;
    long status = 0;        // 0 without an answer
    std::string statusText; // the reason phrase ("Not Found"), when there is an answer
    // Without an answer, what went wrong; with an error status, the status and its reason
    // ("404 Not Found"); empty on success.
    std::string error;
    std::string body;
    bool timedOut = false;

    bool Failed() const { return kind != Kind::Success; }
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;

    // Starts a transfer. The result arrives in a later Drain (never inside Send).
    virtual engine::Pending<HttpResult> Send(HttpRequest request) = 0;
    // Fulfils the Pendings of the transfers finished since the last call.
    virtual void Drain() = 0;
    // Transfers started and not yet drained.
    virtual size_t InFlight() const = 0;
};

} // namespace platform
