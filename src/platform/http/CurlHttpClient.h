#pragma once
// The HTTP client on libcurl: one worker thread drives a multi handle (so connections to the
// service are kept alive and reused) and hands finished transfers to the main thread's Drain.
// https addresses are verified against the system's certificates (or the given CA file);
// only http and https are spoken and redirects are not followed.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/HttpClient.h"

namespace platform {

class Log;

class CurlHttpClient final : public HttpClient {
  public:
    struct Options {
        // PEM file of the certificates to trust instead of the system's (a deployment with its
        // own authority, tests with a certificate of their own).
        std::string caFile;
        std::string userAgent = "navaz";
    };

    // `log` (may be null) gets one warning per transfer that could not even be started.
    explicit CurlHttpClient(Options options, Log* log = nullptr);
    CurlHttpClient() : CurlHttpClient(Options{}) {}
    // Abandons the transfers still running; their Pendings never complete.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    engine::Pending<HttpResult> Send(HttpRequest request) override;
    void Drain() override;
    size_t InFlight() const override;

    // "a=1&b=x%2By": names and values percent-escaped but for the unreserved characters.
    static std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields);
    // A name made safe as one path segment of an address (a '/' or '?' in it stays part of it).
    static std::string EscapePathSegment(std::string_view text);
    // The reason phrase of a status when the answer gave none (HTTP/2 gives none).
    static std::string_view ReasonOf(long status);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace platform
