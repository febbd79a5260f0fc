// The libcurl client on its own: certificates, time-outs, limits and the shape of what it sends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LoopbackPeer.h"
#include "ServiceProcess.h"
#include "platform/http/CurlHttpClient.h"

using platform::CurlHttpClient;
using platform::HttpRequest;
using platform::HttpResult;

namespace {

// Pumps Drain on the calling thread until the result arrives, for at most 20 seconds of real time.
// The value is read only once the request is done; otherwise the expectation fails and the caller
// gets a default HttpResult, so a hang ends as a failed test instead of a blocked run.
HttpResult Await(CurlHttpClient& client, HttpRequest request) {
    engine::Pending<HttpResult> pending = client.Send(std::move(request));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pending.IsDone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        client.Drain();
    }
    EXPECT_TRUE(pending.IsDone());
    EXPECT_EQ(client.InFlight(), 0u);
    return pending.IsDone() ? pending.Value() : HttpResult{};
}

TEST(CurlHttpClient, HttpsIsVerifiedAgainstTheTrustedCertificates) {
    TempDir dir;
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    ASSERT_TRUE(servicetest::MakeCertificate(cert, key));
    servicetest::ServiceProcess service(dir / "data");
    service.extraArgs = {"--tls-cert", cert, "--tls-key", key};
    ASSERT_TRUE(service.Start());
    HttpRequest get;
    get.url = "https://127.0.0.1:" + std::to_string(service.Port()) + "/files/" + std::string(32, 'a');

    CurlHttpClient system; // the system's authorities do not know this certificate
    const HttpResult refused = Await(system, get);
    EXPECT_EQ(refused.kind, HttpResult::Kind::ConnectionError);
    EXPECT_FALSE(refused.error.empty());

    CurlHttpClient trusting(CurlHttpClient::Options{cert, "navaz-test"});
    const HttpResult answered = Await(trusting, get);
    // A 404 proves that the handshake passed, because the service had to receive the request to
    // answer with a status. Without an answer the kind would be ConnectionError, as above.
    EXPECT_EQ(answered.kind, HttpResult::Kind::ProtocolError) << answered.error;
    EXPECT_EQ(answered.status, 404);
    EXPECT_EQ(answered.error, "404 Not Found");
}

TEST(CurlHttpClient, APeerThatNeverAnswersEndsInATimeOut) {
    LoopbackPeer silent(LoopbackPeer::Mode::Silent);
    CurlHttpClient client;
    HttpRequest post;
    post.method = HttpRequest::Method::Post;
    post.url = silent.Url() + "api.php";
    post.form = {{"inputParams", "e30="}};
    post.totalSeconds = 0.3;
    const HttpResult r = Await(client, post);
    EXPECT_EQ(r.kind, HttpResult::Kind::ConnectionError);
    EXPECT_TRUE(r.timedOut) << r.error;

    // An upload gets no total limit, only one for a stall.
    post.totalSeconds = 0;
    // The peer stays silent, so this one second has to end the request before Await gives up at 20
    // seconds and fails the test.
    post.stallSeconds = 1;
    post.file = platform::HttpFilePart{"file", "file.dat", "application/octet-stream", "x"};
    EXPECT_TRUE(Await(client, post).timedOut);
}

TEST(CurlHttpClient, AnAnswerOverTheLimitIsNoAnswer) {
    LoopbackPeer peer(LoopbackPeer::Mode::Answer, std::string(100000, 'x'));
    CurlHttpClient client;
    HttpRequest get;
    get.url = peer.Url() + "files/a";
    // The peer sends 100000 bytes against this limit, and the client must drop the answer whole,
    // so that a cut-off body cannot pass for a complete one.
    get.maxAnswerBytes = 4096;
    const HttpResult r = Await(client, get);
    EXPECT_EQ(r.kind, HttpResult::Kind::ConnectionError);
    EXPECT_TRUE(r.body.empty());
    EXPECT_NE(r.error.find("4096"), std::string::npos) << r.error;
}

TEST(CurlHttpClient, AnErrorStatusKeepsItsBodyAndReason) {
    LoopbackPeer peer(LoopbackPeer::Mode::Answer, "{\"status\":\"error\"}", 418);
    CurlHttpClient client;
    HttpRequest get;
    get.url = peer.Url() + "files/a";
    const HttpResult r = Await(client, get);
    EXPECT_EQ(r.kind, HttpResult::Kind::ProtocolError);
    // The reason is the peer's own fixed word from its status line, so the error text has to come
    // from the answer and not from a table of known codes.
    EXPECT_EQ(r.error, "418 Whatever");
    EXPECT_EQ(r.body, "{\"status\":\"error\"}");
}

TEST(CurlHttpClient, AFilePartTravelsAsOneMultipartPart) {
    LoopbackPeer peer(LoopbackPeer::Mode::Answer, "0123abcd");
    CurlHttpClient client;
    HttpRequest post;
    post.method = HttpRequest::Method::Post;
    post.url = peer.Url() + "uploader.php";
    // The length 6 is given because the content starts with a zero byte; from the bare literal the
    // string would be empty and the test would prove nothing about binary data.
    post.file =
        platform::HttpFilePart{"file", "file.dat", "application/octet-stream", std::string("\0\1song", 6)};
    const HttpResult r = Await(client, post);
    EXPECT_EQ(r.kind, HttpResult::Kind::Success) << r.error;
    EXPECT_EQ(r.body, "0123abcd");
    const auto got = peer.Requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].requestLine, "POST /uploader.php HTTP/1.1");
    EXPECT_NE(got[0].headers.find("multipart/form-data"), std::string::npos);
    // An Expect header would make the client hold back the body for an interim answer that this
    // peer never sends.
    EXPECT_EQ(got[0].headers.find("Expect:"), std::string::npos);
    EXPECT_NE(got[0].body.find("name=\"file\"; filename=\"file.dat\""), std::string::npos);
    EXPECT_NE(got[0].body.find("Content-Type: application/octet-stream\r\n\r\n" + std::string("\0\1song", 6)),
              std::string::npos);
}

TEST(CurlHttpClient, NamesFromOutsideStayOnePathSegment) {
    EXPECT_EQ(CurlHttpClient::EscapePathSegment("0123abcdef"), "0123abcdef");
    // Dots pass unchanged, but with the slash as %2F they cannot climb out of the folder. An
    // unescaped ? or # would start a query or a fragment.
    EXPECT_EQ(CurlHttpClient::EscapePathSegment("../api.php?x=1 #"), "..%2Fapi.php%3Fx%3D1%20%23");
    // Form decoders commonly read a bare + as a space, hence %2B. An empty value keeps its name
    // and equals sign.
    EXPECT_EQ(CurlHttpClient::FormBody({{"inputParams", "ab+/="}, {"x y", ""}}),
              "inputParams=ab%2B%2F%3D&x%20y=");
}

} // namespace
