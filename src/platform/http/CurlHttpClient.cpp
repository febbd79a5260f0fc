/*
 * Send puts a Transfer on the incoming list and wakes the worker, whose loop gives it a curl easy
 * handle, runs it on the multi handle and files the outcome under the transfer's id on the
 * finished list. Drain takes that list, finds the Pending kept under the same id and completes it.
 * One mutex guards both lists, while the map of waiting Pendings and the id counter have no lock
 * and so belong to the one thread that calls Send and Drain. The options, log and multi handle are
 * set before the worker starts and must outlast it.
 */
#include "platform/http/CurlHttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/PercentEncoding.h"
#include "platform/Log.h"

namespace platform {
namespace {

// curl_global_init has to come before the other curl calls and runs once per process; clients
// built at the same time wait here for that one call.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Rounds up, because 0 has a special meaning to curl's time-outs: 0.0004 s becomes 1 ms where
// truncation would give 0. 2.5 s gives 2500.
long Milliseconds(double seconds) {
    return seconds > 0 ? long(std::ceil(seconds * 1000)) : 0;
}

// One transfer, owned by the worker from the moment it is handed over.
struct Transfer {
    uint64_t id = 0;
    HttpRequest request;
    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* headers = nullptr;
    // curl does not copy the POST fields but reads them from here, so this must stay unchanged
    // until the transfer is over.
    std::string formBody;
    std::string body;
    std::string statusLine;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    // The easy handle goes first, as it still refers to the mime parts, the header list and the
    // error buffer. It must be out of the multi handle by then, which Run sees to.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
    }

    // Called by curl for each piece of the body. A piece that brings the total exactly to
    // maxAnswerBytes is kept; one byte more sets tooLarge, by which ResultOf tells this case from
    // other write errors.
    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        if (t->body.size() + n > t->request.maxAnswerBytes) {
            t->tooLarge = true;
            return 0; // ends the transfer with a write error
        }
        t->body.append(data, n);
        return n;
    }

    // The data is not null-terminated, hence the view with a length; statusLine takes a copy
    // because curl's buffer does not last. Returning less than was given would end the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        // The last status line wins: a "100 Continue" may come before the real one.
        if (line.starts_with("HTTP/")) t->statusLine = line;
        return size * count;
    }
};

} // namespace

struct CurlHttpClient::Impl {
    Options options;
    Log* log = nullptr;
    CURLM* multi = nullptr;

    std::mutex lock;
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<std::pair<uint64_t, HttpResult>> finished;
    std::atomic<bool> stop{false};
    std::thread worker;

    // Main thread.
    std::unordered_map<uint64_t, engine::Pending<HttpResult>> waiting;
    uint64_t nextId = 1;

    // Sets up the easy handle for t.request. curl keeps the address of t and of its buffers, so t
    // must stay where it is: handing on the unique_ptr that owns it is fine, moving the Transfer
    // itself is not. After a failure the Transfer's destructor frees whatever was made so far.
    bool Prepare(Transfer& t) {
        t.easy = curl_easy_init();
        if (!t.easy) return false;
        CURL* e = t.easy;
        const HttpRequest& r = t.request;
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps curl from using signals for its time-outs, which does not go with running on a
        // worker thread.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile.c_str());
        curl_easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.c_str());
        // curl unpacks the answer before it calls OnBody, so maxAnswerBytes counts unpacked bytes.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(r.connectSeconds));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Milliseconds(r.totalSeconds));
        // Slower than 1 byte per second for this long ends the transfer. curl takes whole seconds
        // here, so 0.5 is rounded up to 1 and does not turn into 0, which would switch the check
        // off.
        if (r.stallSeconds > 0) {
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(std::ceil(r.stallSeconds)));
        }
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        // No "Expect: 100-continue" round trip before a multipart body.
        t.headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

        // The method is tested first: a GET ignores any form fields and file in the request.
        if (r.method == HttpRequest::Method::Get) {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (r.file) {
            t.mime = curl_mime_init(e);
            for (const auto& [name, value] : r.form) {
                curl_mimepart* part = curl_mime_addpart(t.mime);
                curl_mime_name(part, name.c_str());
                curl_mime_data(part, value.data(), value.size());
            }
            curl_mimepart* part = curl_mime_addpart(t.mime);
            curl_mime_name(part, r.file->name.c_str());
            curl_mime_filename(part, r.file->fileName.c_str());
            curl_mime_type(part, r.file->contentType.c_str());
            curl_mime_data(part, r.file->bytes.data(), r.file->bytes.size());
            curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
        } else {
            t.formBody = FormBody(r.form);
            // The explicit size lets the body be empty or hold any byte, as curl then does not
            // look for a terminator.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.formBody.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.formBody.data());
        }
        return true;
    }

    // Turns a finished transfer into a result and takes its body. The easy handle must still
    // exist, as the status is read from it. Failures leave the kind at its default,
    // ConnectionError, and return no body; an answer of 400 or more keeps its body.
    static HttpResult ResultOf(Transfer& t, CURLcode code) {
        HttpResult result;
        result.body = std::move(t.body);
        // Comes before the check of the code, which would report the stop made by OnBody as a
        // plain write error.
        if (t.tooLarge) {
            result.error = "answer larger than " + std::to_string(t.request.maxAnswerBytes) + " bytes";
            result.body.clear();
            return result;
        }
        if (code != CURLE_OK) {
            result.error = t.errorText[0] ? t.errorText : curl_easy_strerror(code);
            result.timedOut = code == CURLE_OPERATION_TIMEDOUT;
            result.body.clear();
            return result;
        }
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        result.status = status;
        // "HTTP/1.1 404 Not Found\r\n": the words after the code.
        std::string_view line = t.statusLine;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.remove_suffix(1);
        // For "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the text starts at 13.
        // "HTTP/2 404" has no second space once trimmed, and ReasonOf supplies the words.
        const size_t code1 = line.find(' ');
        const size_t code2 = code1 == std::string_view::npos ? code1 : line.find(' ', code1 + 1);
        result.statusText = code2 == std::string_view::npos ? std::string(ReasonOf(status))
                                                            : std::string(line.substr(code2 + 1));
        // Redirects are not followed, so a 301 or 302 ends up here as a Success with its own
        // status.
        if (status >= 400) {
            result.kind = HttpResult::Kind::ProtocolError;
            result.error = std::to_string(status) + " " + result.statusText;
        } else {
            result.kind = HttpResult::Kind::Success;
        }
        return result;
    }

    void Finish(uint64_t id, HttpResult result) {
        std::lock_guard<std::mutex> guard(lock);
        finished.emplace_back(id, std::move(result));
    }

    // The worker's loop: take in new requests, let curl move what it can, collect what is done,
    // then sleep until there is more to do. `active` owns the running transfers, keyed by the
    // handle that curl names in its messages.
    void Run() {
        std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
        while (!stop.load()) {
            std::vector<std::unique_ptr<Transfer>> fresh;
            {
                // Only the swap happens under the lock, so Send never waits for the setup of a
                // transfer.
                std::lock_guard<std::mutex> guard(lock);
                fresh.swap(incoming);
            }
            for (auto& t : fresh) {
                if (!Prepare(*t) || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
                    HttpResult failed;
                    failed.error = "the transfer could not be started";
                    if (log) log->Warning("http: " + failed.error);
                    Finish(t->id, std::move(failed));
                    continue;
                }
                CURL* easy = t->easy;
                active.emplace(easy, std::move(t));
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                auto it = active.find(message->easy_handle);
                if (it == active.end()) continue;
                Transfer& t = *it->second;
                // The message is no longer valid once its handle is removed, so the code is read
                // first. The erase comes last, because it destroys t and its easy handle.
                HttpResult result = ResultOf(t, message->data.result);
                curl_multi_remove_handle(multi, t.easy);
                Finish(t.id, std::move(result));
                active.erase(it);
            }
            // Returns on network activity, on curl_multi_wakeup or after a second. A wakeup sent
            // before the poll begins still ends it at once, so a request queued just after the
            // swap is not left waiting.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Handles must leave the multi handle before `active` is destroyed and cleans them up.
        for (auto& [easy, t] : active)
            curl_multi_remove_handle(multi, easy);
    }
};

// The worker starts last, since it reads the options, log and multi handle without a lock.
CurlHttpClient::CurlHttpClient(Options options, Log* log) : impl(std::make_unique<Impl>()) {
    GlobalInit();
    impl->options = std::move(options);
    impl->log = log;
    impl->multi = curl_multi_init();
    impl->worker = std::thread([this] { impl->Run(); });
}

// The wakeup cuts the poll short so that the worker sees `stop` promptly. The multi handle may be
// freed only after the join.
CurlHttpClient::~CurlHttpClient() {
    impl->stop = true;
    curl_multi_wakeup(impl->multi);
    impl->worker.join();
    curl_multi_cleanup(impl->multi);
}

// The Pending is entered in `waiting` under the id before the worker can see the transfer. Of
// curl's multi functions, curl_multi_wakeup is the one that may be called while another thread
// uses the handle.
engine::Pending<HttpResult> CurlHttpClient::Send(HttpRequest request) {
    engine::Pending<HttpResult> pending;
    auto t = std::make_unique<Transfer>();
    t->id = impl->nextId++;
    t->request = std::move(request);
    impl->waiting.emplace(t->id, pending);
    {
        std::lock_guard<std::mutex> guard(impl->lock);
        impl->incoming.push_back(std::move(t));
    }
    curl_multi_wakeup(impl->multi);
    return pending;
}

// Pendings are completed with the lock released, because code resumed by one may call Send, which
// takes the same lock. Results that arrive meanwhile wait for the next call.
void CurlHttpClient::Drain() {
    std::vector<std::pair<uint64_t, HttpResult>> done;
    {
        std::lock_guard<std::mutex> guard(impl->lock);
        done.swap(impl->finished);
    }
    for (auto& [id, result] : done) {
        auto it = impl->waiting.find(id);
        if (it == impl->waiting.end()) continue;
        engine::Pending<HttpResult> pending = it->second;
        // Erased before completing: a Send made from the completion can rehash the map and
        // invalidate the iterator, and InFlight no longer counts this transfer.
        impl->waiting.erase(it);
        pending.Complete(std::move(result));
    }
}

size_t CurlHttpClient::InFlight() const {
    return impl->waiting.size();
}

std::string CurlHttpClient::FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += base::PercentEncode(name);
        body += '=';
        body += base::PercentEncode(value);
    }
    return body;
}

std::string CurlHttpClient::EscapePathSegment(std::string_view text) {
    return base::PercentEncode(text);
}

// The views point to string literals and so stay valid; a status not listed gives an empty text.
std::string_view CurlHttpClient::ReasonOf(long status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "";
    }
}

} // namespace platform
