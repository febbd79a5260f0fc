// Requests that race each other: the totals stay exact and what may happen once happens once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PostgresServer.h"
#include "ServiceProcess.h"

namespace servicetest {
namespace {

// Sends competing requests from many threads at once to a running service and checks the totals it
// reports afterwards. The fixture starts one instance, or two on one PostgreSQL for
// "postgres-pair", and hands their ports to one client that the threads share. The test publishes
// a song, rates it and finishes a game of it, in that order, as each round needs the clip or
// players of the one before. Results are read back only once the racing threads have been joined.
class Concurrency : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        ASSERT_EQ(PostgresServer::Configure(service, GetParam(), &second), "");
        ASSERT_TRUE(service.Start());
        std::vector<int> ports{service.Port()};
        if (GetParam() == "postgres-pair") {
            ASSERT_TRUE(second.Start());
            ports.push_back(second.Port());
        }
        app = std::make_unique<AppClient>(ports, service.Key());
        author = app->Register("author");
    }

    // Runs `body(i)` on `count` threads released together.
    template <typename Body> static void Race(int count, Body body) {
        // Holds the threads back until the last one exists; without it the first could be done
        // before the others have started.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            // `i` is copied because the loop goes on changing it; the rest may be captured by
            // reference since Race joins every thread before it returns.
            threads.emplace_back([&, i] {
                while (!go)
                    std::this_thread::yield();
                body(i);
            });
        }
        go = true;
        for (auto& thread : threads)
            thread.join();
    }

    TempDir dir, secondDir;
    ServiceProcess service{dir.path};
    ServiceProcess second{secondDir.path};
    std::unique_ptr<AppClient> app;
    std::string author;
};

TEST_P(Concurrency, RacingRequestsKeepTotalsExactAndOnceMeansOnce) {
    // Two seconds long, so that a game of it may be finished at once.
    Reply upload = app->Upload(SongBytes(30, "contested", 2));
    ASSERT_EQ(upload.status, 200);
    Members publish{{"type", "PublishSong"}, {"filename", upload.body}, {"title", "contested"},
                    {"category", "none"},    {"meta", "{meta1}"},       {"length", "3"}};
    std::atomic<int> published{0};
    // Each thread adds 1 for a 200 and 0 for any other answer.
    Race(8, [&](int) { published += app->Call(publish, author).status == 200; });
    EXPECT_EQ(published, 1);
    Reply list = app->Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, author);
    ASSERT_EQ(list.json["onlineData"]["clips"].size(), 1u);
    std::string clipId = list.json["onlineData"]["clips"][0]["clipId"];

    // Sixteen players rate at once, each twice; the second rating replaces the first.
    std::vector<std::string> players;
    for (int i = 0; i < 16; ++i)
        players.push_back(app->Register("fan" + std::to_string(i)));
    Race(16, [&](int i) {
        app->Call({{"type", "SetMusicRate"}, {"clipId", clipId}, {"rateScore", "-1"}}, players[size_t(i)]);
        app->Call({{"type", "SetMusicRate"}, {"clipId", clipId}, {"rateScore", i % 2 ? "1" : "0.5"}},
                  players[size_t(i)]);
    });
    list = app->Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, author);
    EXPECT_EQ(list.json["onlineData"]["clips"][0]["rates"], "16");
    // The eight odd players end on 1 and the eight even ones on 0.5: (8 + 4) / 16 = 0.75. A first
    // rating of -1 that still counted would pull this down.
    EXPECT_EQ(list.json["onlineData"]["clips"][0]["avgRate"], "0.75");

    // One started game, finished from eight connections at once: counted once.
    const std::string& player = players[0];
    ASSERT_EQ(app->Call({{"type", "StartGame"}}, player).json["onlineData"]["clips"].size(), 1u);
    Members finish{{"type", "GameFinishResult"}, {"clipId", clipId}, {"scoreWeight", "0.2"}, {"stars", "2"}};
    std::atomic<int> finished{0};
    Race(8, [&](int) { finished += app->Call(finish, player).status == 200; });
    EXPECT_EQ(finished, 1);
    Reply login = app->Call({{"type", "Login"}}, player);
    Reply profile = app->Call({{"type", "GetProfile"}, {"accountId", login.json["accountId"]}}, player);
    // Two stars from one finish; a repeat that was refused but still added to the score would show
    // here.
    EXPECT_EQ(profile.json["profile"]["score"], 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, Concurrency, ::testing::Values("sqlite", "postgres", "postgres-pair"),
                         [](const auto& info) { return PostgresServer::TestName(info.param); });

} // namespace
} // namespace servicetest
