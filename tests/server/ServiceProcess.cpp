/*
 * Runs the service binary as a child process and talks to it over loopback, so tests meet it as a
 * network client would. Start forks, execs and reads the chosen port from the child's stdout; the
 * clients are then built from that port and the key. AppClient turns members into text, Base64 and
 * a form post through httplib, and folds the result into a Reply. RawConnection works on a bare
 * socket and keeps surplus bytes for its next Read. Options, log file and database must be set
 * before Start, since the child gets them only then.
 */
#include "ServiceProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "base/Base64.h"
#include "online/ApiRequest.h"
#include "recording/RecordClip.h"

namespace servicetest {

// Nothing runs until Start. The SIGPIPE setting is process-wide and outlives fork and exec, so the
// child begins with it too.
ServiceProcess::ServiceProcess(std::filesystem::path dataDir, std::string apiKey, int threadCount)
    : data(std::move(dataDir)), key(std::move(apiKey)), threads(threadCount) {
    // A refused upload closes the connection while the client still writes.
    signal(SIGPIPE, SIG_IGN);
}

// Blocks until the child is gone, so the data folder is free again once the object's scope ends.
ServiceProcess::~ServiceProcess() {
    Terminate();
}

bool ServiceProcess::Start() {
    int out[2];
    if (pipe(out) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The service goes with the test, even when the test crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (!requestLog.empty()) {
            // Appending keeps earlier lines when the same object is started again. If the file
            // can't be opened, stderr stays the test's own.
            int err = open(requestLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (err >= 0) {
                dup2(err, STDERR_FILENO);
                close(err);
            }
        }
        // The key travels in the environment, as ./run passes it, not on the command line.
        setenv("NAVAZ_API_KEY", key.c_str(), 1);
        if (!postgres.empty()) setenv("NAVAZ_POSTGRES", postgres.c_str(), 1);
        // Port 0 lets the kernel pick a free port, so parallel tests don't collide; the parent
        // learns it from the address line.
        std::vector<std::string> args{NAVAZ_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--data",
                                      data.string()};
        if (threads > 0) {
            args.push_back("--threads");
            args.push_back(std::to_string(threads));
        }
        args.insert(args.end(), limitArgs.begin(), limitArgs.end());
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change from here until execv.
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(NAVAZ_SERVICE_BINARY, argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the test, which would
        // otherwise run or be flushed twice. The parent sees the pipe end and Start returns false.
        _exit(127);
    }
    // The parent must drop its write end, or read would never report end of file when the child
    // dies early.
    close(out[1]);
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // The short wait brings the loop back to its deadline check, so a silent child costs about
        // 20 seconds, not forever.
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[256];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, size_t(n));
    }
    close(out[0]);
    auto colon = line.rfind(':');
    if (line.find("://127.0.0.1:") == std::string::npos || colon == std::string::npos) {
        // Reaps the child and resets pid, so the destructor has nothing left to stop.
        Kill();
        return false;
    }
    port = std::atoi(line.c_str() + colon + 1);
    return port > 0;
}

void ServiceProcess::LogRequestsTo(std::filesystem::path file) {
    requestLog = std::move(file);
    extraArgs.push_back("--log-requests");
}

// The log is the child's whole stderr, so only lines that start with a request method count. A
// file that is absent gives an empty list.
std::vector<std::string> ServiceProcess::RequestLines() const {
    std::vector<std::string> lines;
    std::ifstream in(requestLog);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("GET ", 0) == 0 || line.rfind("POST ", 0) == 0) lines.push_back(line);
    return lines;
}

// pid must go back to -1 after the wait: the number may be reused by another process. The guard
// matters as well, because kill with 0 or -1 signals a whole group or everything it may reach.
void ServiceProcess::Terminate() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

void ServiceProcess::Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// The value 0 switches a quota off. This is the default of limitArgs, and a test that assigns its
// own list replaces all of these pairs.
std::vector<std::string> ServiceProcess::NoLimits() {
    std::vector<std::string> args;
    for (const char* flag : {"--registrations-per-hour", "--uploads-per-hour", "--waiting-bytes-per-client",
                             "--published-bytes-per-day", "--ratings-per-hour", "--games-per-hour"}) {
        args.push_back(flag);
        args.push_back("0");
    }
    return args;
}

// The app's own request writer, so these tests send what the app sends.
std::string AppClient::TextForm(const Members& members) {
    // The namespace is needed here, since servicetest has a free function called ApiRequest.
    navaz::ApiRequest request;
    for (const auto& [name, value] : members)
        request.Add(name, value);
    return request.ToString();
}

std::string AppClient::Base64(const std::string& bytes) {
    return base::Base64::Encode(bytes);
}

namespace {

// A transport failure or timeout leaves status 0. The false argument makes a body that isn't JSON
// a discarded value instead of an exception, so callers can still look at status and body.
Reply ToReply(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.json = nlohmann::json::parse(result->body, nullptr, false);
    return reply;
}

} // namespace

// Takes members by value because the two credentials are appended to the copy. Port() moves on
// with each request, so successive calls go round the instances.
Reply AppClient::Call(Members members, const std::string& token, const std::string& script) const {
    members.emplace_back("apikey", apiKeyOverride.empty() ? apiKey : apiKeyOverride);
    members.emplace_back("logintoken", token);
    httplib::Params form{{"inputParams", Base64(TextForm(members))}};
    httplib::Client client("127.0.0.1", Port());
    client.set_read_timeout(10, 0);
    httplib::Headers headers;
    if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
    return ToReply(client.Post(("/" + script).c_str(), headers, form));
}

// Sends the body untouched, with no key, token, encoding or X-Forwarded-For, so a test can post a
// malformed form.
Reply AppClient::Raw(const std::string& script, const std::string& formBody) const {
    httplib::Client client("127.0.0.1", Port());
    client.set_read_timeout(10, 0);
    return ToReply(client.Post(("/" + script).c_str(), formBody, "application/x-www-form-urlencoded"));
}

// An upload carries neither key nor login token; the client address is all that tells uploaders
// apart, hence the forwarded header here.
Reply AppClient::Upload(const std::string& bytes) const {
    httplib::Client client("127.0.0.1", Port());
    client.set_read_timeout(10, 0);
    httplib::MultipartFormDataItems items{{"file", bytes, "file.dat", "application/octet-stream"}};
    httplib::Headers headers;
    if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
    return ToReply(client.Post("/uploader.php", headers, items));
}

Reply AppClient::Get(const std::string& path) const {
    httplib::Client client("127.0.0.1", Port());
    client.set_read_timeout(10, 0);
    return ToReply(client.Get(path.c_str()));
}

// Returns an empty string on a refusal, no answer or a reply without a token. Tests that need the
// status use Call instead.
std::string AppClient::Register(const std::string& nickname, const std::string& script) const {
    Reply reply = Call({{"type", "Register"},
                        {"nickname", nickname},
                        {"avatar", "{\n    \"type\": 0,\n    \"data\": \"avatar_1\"\n}"},
                        {"deviceUniqueID", "device-" + nickname}},
                       "NONE", script);
    if (reply.status != 200 || !reply.json.is_object() || !reply.json.contains("loginToken")) return {};
    return reply.json["loginToken"].get<std::string>();
}

RawConnection::RawConnection(int port, const std::string& from) {
    // Close-on-exec keeps a service started later from inheriting this socket, which would hold
    // the connection open after the destructor.
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(uint16_t(port));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The local port is left 0, so bind fixes only the source address the service will see. On
    // failure fd is -1 and Connected, Send and Read all report it.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        close(fd);
        fd = -1;
    }
}

RawConnection::RawConnection(RawConnection&& other) noexcept
    : fd(other.fd), pending(std::move(other.pending)) {
    // Ownership moves with the descriptor; without this both destructors would close it.
    other.fd = -1;
}

RawConnection::~RawConnection() {
    if (fd >= 0) close(fd);
}

// send may take only part of the bytes, so the loop goes on from where it stopped. True means
// handed to the kernel, not received by the service.
bool RawConnection::Send(const std::string& bytes) {
    size_t sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return fd >= 0;
}

std::string RawConnection::Response::Header(const std::string& name) const {
    std::string lowerHeaders = headers, lowerName = name;
    for (char& c : lowerHeaders)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : lowerName)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The leading line break lets a name match only at the start of a header line. Lower-casing
    // keeps lengths, so the position also fits the original text, whose case the value keeps.
    size_t at = lowerHeaders.find("\r\n" + lowerName + ":");
    if (at == std::string::npos) return {};
    // Skips the line break, the name and the colon: 17 characters for "Content-Length", which has
    // 14.
    at += 3 + name.size();
    size_t end = headers.find("\r\n", at);
    std::string value = headers.substr(at, end - at);
    while (!value.empty() && value.front() == ' ')
        value.erase(0, 1);
    return value;
}

// Takes one response from the front of pending and leaves later ones for the next call. Status
// stays 0 unless the whole body arrived, though headers may already be filled in.
RawConnection::Response RawConnection::Read(std::chrono::milliseconds timeout) {
    Response response;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // One deadline covers all the reads, so a slow trickle of bytes can't stretch the timeout.
    auto more = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (fd < 0 || left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) return false;
        char buffer[16384];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        pending.append(buffer, size_t(n));
        return true;
    };
    size_t headerEnd;
    while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        if (!more()) return response;
    }
    // Keeps the line break after the last header, so Header finds an end for that one too.
    response.headers = pending.substr(0, headerEnd + 2);
    if (response.headers.compare(0, 9, "HTTP/1.1 ") != 0) return response;
    size_t length = std::strtoul(response.Header("Content-Length").c_str(), nullptr, 10);
    // The 4 is the blank line's "\r\n\r\n": with headerEnd 60 and a body of 15, 79 bytes are
    // needed.
    while (pending.size() < headerEnd + 4 + length) {
        if (!more()) return response;
    }
    response.status = std::atoi(response.headers.c_str() + 9);
    response.body = pending.substr(headerEnd + 4, length);
    // Removes just this response; in a pipelined exchange the next one now starts at the front.
    pending.erase(0, headerEnd + 4 + length);
    return response;
}

// Bytes that arrive meanwhile are thrown away, not kept for Read, so call it last. A connection
// that was never made counts as closed.
bool RawConnection::ClosedWithin(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
    return true;
}

// Binding to port 0 makes the kernel choose, and getsockname tells which. Returns 0 on failure.
int FreeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(s);
    return port;
}

std::string ApiRequest(const Members& members, const std::string& apiKey, const std::string& token,
                       const std::string& script) {
    Members all = members;
    all.emplace_back("apikey", apiKey);
    all.emplace_back("logintoken", token);
    // Percent-encoding is needed because a plain "+" from Base64 would be read as a space in a
    // form. Content-Length below counts the encoded text.
    std::string form =
        "inputParams=" + httplib::detail::encode_query_param(AppClient::Base64(AppClient::TextForm(all)));
    return "POST /" + script +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(form.size()) + "\r\n\r\n" + form;
}

std::string SongBytes(int notes, const std::string& title, float length) {
    navaz::RecordClip clip;
    clip.name = title;
    clip.clipLength = length;
    // Spreads the notes evenly from 0: with 12 notes over 2 seconds, note 3 starts at 0.5. The
    // first value cycles through 19 to 30. With 0 notes the loop and its division are skipped.
    for (int i = 0; i < notes; ++i)
        clip.AddNote({19 + i % 12, length * float(i) / float(notes), 0.25f});
    clip.AddEvent({0.f, "SAZ", "org"});
    auto bytes = clip.GetBytes();
    return std::string(bytes.begin(), bytes.end());
}

bool MakeCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        // X.509 counts versions from zero, so 2 means v3, which extensions require.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Starting a minute back tolerates small clock differences; the certificate lasts an hour.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equal to subject, signed with its own key, is what makes it self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        // Clients that connect by IP address check it against an IP entry here, not against the
        // common name.
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
        // Signing comes last because the signature covers the extension. X509_add_ext stores a
        // copy, so san is still ours to free.
        ok = san && X509_add_ext(cert, san, -1) && X509_sign(cert, key, EVP_sha256());
        X509_EXTENSION_free(san);
    }
    // The files are opened only once the certificate is signed, so an earlier failure doesn't
    // truncate existing ones.
    FILE* certFile = ok ? std::fopen(certPath.c_str(), "w") : nullptr;
    FILE* keyFile = ok ? std::fopen(keyPath.c_str(), "w") : nullptr;
    // No cipher is given, so the key is written unencrypted and can be loaded without a
    // passphrase.
    ok = ok && certFile && keyFile && PEM_write_X509(certFile, cert) &&
         PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr);
    if (certFile) std::fclose(certFile);
    if (keyFile) std::fclose(keyFile);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace servicetest
