// What navaz-service does with connections that cost it something: thousands held open and
// silent, headers that never end, bodies it refuses, requests sent back to back, and more
// connections than one client or everyone together may hold.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ServiceProcess.h"

namespace servicetest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void RaiseFileLimit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

std::string Register(const ServiceProcess& service, const std::string& nickname) {
    return ApiRequest({{"type", "Register"}, {"nickname", nickname}, {"avatar", ""}, {"deviceUniqueID", "d"}},
                      service.Key());
}

TEST(Connections, IdleAndHalfOpenConnectionsCostAnHonestClientNothing) {
    RaiseFileLimit();
    TempDir dir;
    ServiceProcess service(dir.path);
    service.extraArgs = {"--max-connections-per-client", "5000"};
    ASSERT_TRUE(service.Start());
    AppClient app(service.Port(), service.Key());
    std::string token = app.Register("honest");
    ASSERT_FALSE(token.empty());
    Reply upload = app.Upload(SongBytes(12, "song"));
    ASSERT_EQ(upload.status, 200);

    // 2,000 connections that say nothing, and 500 that stop in the middle of a request: half of
    // them inside the header, half inside a body the header promised.
    std::vector<RawConnection> hostile;
    for (int i = 0; i < 2000; ++i)
        hostile.emplace_back(service.Port());
    for (int i = 0; i < 500; ++i) {
        hostile.emplace_back(service.Port());
        hostile.back().Send(i % 2 ? "POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le"
                                  : "POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 900\r\n"
                                    "Content-Type: application/x-www-form-urlencoded\r\n\r\ninputParams=");
    }
    for (const RawConnection& connection : hostile)
        ASSERT_TRUE(connection.Connected());

    // Before the event loop, 60 such connections held a new request for 4.5 s and 500 for more than
    // 30 s. The bounds are the generous ones only a service held up by them would miss, also under
    // ASan on a machine busy with other tests: every answer within a second, half within 100 ms.
    std::vector<std::chrono::milliseconds> took;
    auto timed = [&](auto call) {
        auto before = Clock::now();
        Reply reply = call();
        took.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before));
        return reply;
    };
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(timed([&] {
                      return app.Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, token);
                  }).status,
                  200);
        EXPECT_EQ(timed([&] { return app.Call({{"type", "Login"}}, token); }).status, 200);
        EXPECT_EQ(timed([&] { return app.Get("/files/" + upload.body); }).status, 404) << "unpublished";
    }
    std::sort(took.begin(), took.end());
    EXPECT_LT(took.back(), 1000ms);
    EXPECT_LT(took[took.size() / 2], 100ms);
}

TEST(Connections, SlowHeadersStalledBodiesAndIdleKeepAlivesAreCutAtTheirDeadlines) {
    TempDir dir;
    ServiceProcess service(dir.path);
    service.extraArgs = {"--header-timeout", "1", "--body-timeout", "1", "--idle-timeout", "1"};
    ASSERT_TRUE(service.Start());

    // A header dribbled a byte at a time, each byte well within any read time-out.
    RawConnection slow(service.Port());
    std::string header = "POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
    auto start = Clock::now();
    bool cut = false;
    for (size_t i = 0; Clock::now() - start < 10s && !cut; ++i) {
        cut = !slow.Send(std::string(1, i < header.size() ? header[i] : 'x')) || slow.ClosedWithin(200ms);
    }
    EXPECT_TRUE(cut) << "the header deadline counts from the first byte, not between bytes";

    RawConnection stalled(service.Port());
    stalled.Send("POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\ninputParams=");
    EXPECT_TRUE(stalled.ClosedWithin(10s));

    RawConnection idle(service.Port());
    idle.Send(Register(service, "kept alive"));
    EXPECT_EQ(idle.Read().status, 200);
    EXPECT_TRUE(idle.ClosedWithin(10s)) << "an idle kept-alive connection is closed after the idle limit";
}

TEST(Connections, ARefusedBodyIsNeverReadAsRequests) {
    TempDir dir;
    ServiceProcess service(dir.path);
    ASSERT_TRUE(service.Start());

    // A Register hidden in a body the service refuses by its announced length, and one in a
    // chunked body that grows past the limit.
    std::string hidden = Register(service, "smuggled");
    struct Case {
        const char* what;
        std::string request;
    };
    std::string padding(9000 - hidden.size(), ' ');
    std::string chunk = hidden + padding;
    char size[16];
    std::snprintf(size, sizeof size, "%zx", chunk.size());
    std::vector<Case> cases{
        {"announced",
         "POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded"
         "\r\nContent-Length: " +
             std::to_string(hidden.size() + padding.size()) + "\r\n\r\n" + hidden + padding},
        {"chunked", "POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                        std::string(size) + "\r\n" + chunk + "\r\n0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        RawConnection connection(service.Port());
        connection.Send(c.request);
        RawConnection::Response refused = connection.Read();
        EXPECT_EQ(refused.status, 413) << c.what;
        EXPECT_EQ(refused.Header("Connection"), "close") << c.what;
        EXPECT_TRUE(connection.ClosedWithin(5s)) << c.what;
        EXPECT_EQ(connection.Read(500ms).status, 0) << c.what << ": nothing more is answered";
    }
    AppClient app(service.Port(), service.Key());
    std::string token = app.Register("first for real");
    EXPECT_EQ(app.Call({{"type", "Login"}}, token).json["accountId"], "1") << "no account was made before";
}

TEST(Connections, PipelinedRequestsAreAnsweredInTheirOrder) {
    TempDir dir;
    ServiceProcess service(dir.path);
    ASSERT_TRUE(service.Start());
    RawConnection connection(service.Port());
    // A database request between two that the I/O thread answers at once: its answer still comes second.
    connection.Send("GET /files/not-a-token HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" +
                    Register(service, "piped") + "GET /nothing-here HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    RawConnection::Response first = connection.Read(), second = connection.Read(), third = connection.Read();
    EXPECT_EQ(first.status, 400);
    EXPECT_EQ(second.status, 200);
    EXPECT_NE(second.body.find("loginToken"), std::string::npos);
    EXPECT_EQ(third.status, 404);
}

TEST(Connections, PastTheCapsNewConnectionsAreAnswered503AndOthersStillServed) {
    TempDir dir;
    ServiceProcess service(dir.path);
    service.extraArgs = {"--max-connections-per-client", "10", "--max-connections", "25"};
    ASSERT_TRUE(service.Start());

    auto fill = [&](const std::string& from, int count) {
        std::vector<RawConnection> held;
        for (int i = 0; i < count; ++i)
            held.emplace_back(service.Port(), from);
        return held;
    };
    auto ask = [&](const std::string& from) {
        RawConnection connection(service.Port(), from);
        connection.Send(Register(service, "asker"));
        return connection.Read();
    };
    // Connections are counted once accepted; a round trip on another makes sure they were.
    std::vector<RawConnection> one = fill("127.0.0.2", 10);
    EXPECT_EQ(ask("127.0.0.9").status, 200);
    RawConnection::Response refused = ask("127.0.0.2");
    EXPECT_EQ(refused.status, 503) << "one client's cap";
    EXPECT_FALSE(refused.Header("Retry-After").empty());
    EXPECT_EQ(refused.Header("Connection"), "close");

    std::vector<RawConnection> two = fill("127.0.0.3", 10);
    std::vector<RawConnection> three = fill("127.0.0.4", 5);
    EXPECT_EQ(ask("127.0.0.9").status, 503) << "the cap of all connections";
    three.clear();
    auto deadline = Clock::now() + 10s;
    int status = 0;
    while (status != 200 && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        status = ask("127.0.0.9").status;
    }
    EXPECT_EQ(status, 200) << "closed connections give their places back";
}

} // namespace
} // namespace servicetest
