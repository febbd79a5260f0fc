// Quotas per client address and per account: each refuses past its limit with 429 and the
// service's error body, and a refused call leaves every table as it was. Clients are told apart by
// the X-Forwarded-For of a trusted proxy, which is what a deployment behind nginx sees.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>

#include "Service.h"
#include "ServiceProcess.h"

namespace servicetest {
namespace {

using nlohmann::json;

// Rows per table of the players' store, read beside the running service.
std::map<std::string, int64_t> Counts(const std::filesystem::path& dataDir) {
    std::map<std::string, int64_t> counts;
    sqlite3* db = nullptr;
    std::string path = service::Service::MainDatabase(dataDir.string());
    // Read-only, so looking at the store can't change it while the service has it open.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (const char* table : {"accounts", "uploads", "songs", "rates", "games", "limit_events"}) {
            sqlite3_stmt* count = nullptr;
            std::string sql = std::string("SELECT count(*) FROM ") + table;
            // A table that can't be read gets no entry, which differs from an entry of 0.
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &count, nullptr) == SQLITE_OK &&
                sqlite3_step(count) == SQLITE_ROW)
                counts[table] = sqlite3_column_int64(count, 0);
            // Statements must be finalized before sqlite3_close, which otherwise refuses to close.
            // Finalizing a null statement does nothing.
            sqlite3_finalize(count);
        }
        // Publishing changes an upload's state but not the number of rows, so waiting uploads are
        // counted apart. A refused publish that had claimed its upload would show up only here.
        sqlite3_stmt* state = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM uploads WHERE state = 0", -1, &state, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(state) == SQLITE_ROW)
            counts["pending uploads"] = sqlite3_column_int64(state, 0);
        sqlite3_finalize(state);
    }
    sqlite3_close(db);
    return counts;
}

// A running service with small quotas, a fresh one for each test, so no count carries over from
// one test to the next.
class Quotas : public ::testing::Test {
  protected:
    void SetUp() override {
        // The song comes first because two limits are derived from its size.
        song = SongBytes(12, "song", 2);
        // Half a song of slack makes the byte limits independent of the exact size. For a song of
        // 100 bytes, 250 may wait, so two fit and a third (300) doesn't; 150 may be published, so
        // one fits and a second (200) doesn't.
        service.limitArgs = {"--registrations-per-hour",   "3",
                             "--uploads-per-hour",         "3",
                             "--waiting-bytes-per-client", std::to_string(2 * song.size() + song.size() / 2),
                             "--published-bytes-per-day",  std::to_string(song.size() + song.size() / 2),
                             "--ratings-per-hour",         "2",
                             "--games-per-hour",           "2"};
        service.extraArgs = {"--trusted-proxy", "127.0.0.1"};
        ASSERT_TRUE(service.Start());
    }

    // A client at its own address behind the proxy.
    AppClient From(const std::string& address) {
        AppClient client(service.Port(), service.Key());
        // The first entry is the same for all clients. If the service counted by it, clients meant
        // to be separate would share one quota and the tests would fail.
        client.forwardedFor = "198.51.100.7, " + address; // only the proxy's own last entry counts
        return client;
    }

    // `call` is refused with 429 and the error body, and no table changes.
    template <typename Call> void ExpectRefused(const char* what, Call call) {
        // The comparison includes limit_events, so a refused call must not be recorded against the
        // quota either. The call runs exactly once, between the two counts.
        auto before = Counts(dir.path);
        Reply reply = call();
        EXPECT_EQ(reply.status, 429) << what << ": " << reply.body;
        EXPECT_EQ(reply.json.value("status", ""), "error") << what;
        EXPECT_FALSE(reply.json.value("message", "").empty()) << what;
        EXPECT_EQ(Counts(dir.path), before) << what;
    }

    // Returns the new clip's id, or an empty string when the reply has none. The file argument is
    // the body of the upload's reply, which names the waiting song.
    std::string Publish(const AppClient& client, const std::string& token, const std::string& file,
                        int* status = nullptr) {
        Reply reply = client.Call({{"type", "PublishSong"},
                                   {"filename", file},
                                   {"title", "song"},
                                   {"category", "none"},
                                   {"meta", "{meta1}"},
                                   {"length", "2"}},
                                  token);
        if (status) *status = reply.status;
        return reply.json.value("clipId", "");
    }

    // Must stay declared before service: members are destroyed in reverse order, so the process
    // has ended before its folder's object goes.
    TempDir dir;
    ServiceProcess service{dir.path};
    std::string song;
};

// Fills the limit of 3 for one address, then shows that the count belongs to the address the proxy
// reports and not to the connection.
TEST_F(Quotas, RegistrationsCountPerClientAddress) {
    AppClient one = From("203.0.113.1");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(one.Register("player" + std::to_string(i)).empty()) << i;
    // Goes through Call because Register would hide the status that ExpectRefused checks.
    ExpectRefused("a fourth account", [&] {
        return one.Call({{"type", "Register"}, {"nickname", "x"}, {"avatar", ""}, {"deviceUniqueID", "d"}},
                        "NONE");
    });
    EXPECT_FALSE(From("203.0.113.2").Register("elsewhere").empty()) << "another address has its own count";
    // The header is believed from the proxy only: the same address forwarded by anyone else
    // counts under that sender's own address.
    AppClient direct(service.Port(), service.Key());
    direct.forwardedFor = "203.0.113.3";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(direct.Register("p").empty());
    // The same forwarded address, now sent from 127.0.0.5. A 200 is possible only if the service
    // counts this one under the sender.
    RawConnection other(service.Port(), "127.0.0.5");
    // Cuts the fixed request line and Host header off ApiRequest's text and puts the same two back
    // with an extra header. The body is untouched, so its Content-Length still holds. The prefix
    // must match what ApiRequest writes.
    other.Send("POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-For: 203.0.113.3\r\n" +
               ApiRequest({{"type", "Register"}, {"nickname", "x"}, {"avatar", ""}, {"deviceUniqueID", "d"}},
                          service.Key())
                   .substr(std::string("POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\n").size()));
    EXPECT_EQ(other.Read().status, 200) << "127.0.0.5 is no proxy; its header is not believed";
}

// Two limits apply to uploads here, so the steps are arranged to let just one of them refuse at a
// time.
TEST_F(Quotas, UploadsCountPerClientAndTheirWaitingBytesAreBounded) {
    AppClient client = From("203.0.113.10");
    // Two accounts, because the published-bytes limit lets each publish only one song.
    std::string one = client.Register("uploader"), two = client.Register("second uploader");
    // Two songs wait unpublished; a third would pass the waiting bytes of this client.
    Reply first = client.Upload(song), second = client.Upload(song);
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(second.status, 200);
    // Only two of three hourly uploads are used, so the refusal comes from the bytes: three songs
    // against room for two and a half.
    ExpectRefused("a third waiting song", [&] { return client.Upload(song); });
    EXPECT_EQ(From("203.0.113.11").Upload(song).status, 200) << "another client's waiting bytes are its own";
    // Publishing leaves one song waiting, so the next upload makes two and fits. It is also the
    // third of the hour, which shows that the refused one was not counted.
    ASSERT_FALSE(Publish(client, one, first.body).empty());
    Reply third = client.Upload(song);
    ASSERT_EQ(third.status, 200) << "a published song waits no more";
    // Needed to bring the waiting songs back to one. The next upload would then fit by size, and
    // only the hourly count can refuse it.
    ASSERT_FALSE(Publish(client, two, third.body).empty());
    ExpectRefused("a fourth upload within the hour", [&] { return client.Upload(song); });
}

TEST_F(Quotas, PublishedBytesCountPerAccountAndARefusedPublishLeavesTheUploadWaiting) {
    AppClient client = From("203.0.113.20");
    std::string token = client.Register("author"), other = client.Register("other");
    // Both songs wait at once, which the limit of two and a half allows.
    Reply first = client.Upload(song), second = client.Upload(song);
    ASSERT_FALSE(Publish(client, token, first.body).empty());
    // The account has published one song, and a second would make two against one and a half. The
    // pending count must not move, so the upload stays available.
    ExpectRefused("more than a day's bytes", [&] {
        return client.Call({{"type", "PublishSong"},
                            {"filename", second.body},
                            {"title", "song"},
                            {"category", "none"},
                            {"meta", "{meta1}"},
                            {"length", "2"}},
                           token);
    });
    int status = 0;
    // A different account publishes the very upload that was refused, which shows both that it
    // survived and that the byte count is per account.
    EXPECT_FALSE(Publish(client, other, second.body, &status).empty())
        << status << ": the upload still waits";
}

TEST_F(Quotas, RatingsAndGamesCountPerAccount) {
    // The setup needs three songs and so three authors, one song each. Splitting them over two
    // addresses keeps registrations and uploads within 3: two of each at most per client.
    AppClient client = From("203.0.113.30"), more = From("203.0.113.31");
    std::string player = client.Register("player");
    std::vector<std::string> clips;
    for (AppClient* by : {&client, &more, &more}) {
        std::string author = by->Register("author");
        Reply upload = by->Upload(song);
        ASSERT_EQ(upload.status, 200) << upload.body;
        clips.push_back(Publish(*by, author, upload.body));
        ASSERT_FALSE(clips.back().empty());
    }
    // Rates two different clips, which uses up the limit of 2.
    for (int i = 0; i < 2; ++i) {
        Reply rated =
            client.Call({{"type", "SetMusicRate"}, {"clipId", clips[size_t(i)]}, {"rateScore", "1"}}, player);
        EXPECT_EQ(rated.status, 200) << rated.body;
    }
    // This clip hasn't been rated by the player yet, so the refusal can't come from rating the
    // same song twice.
    ExpectRefused("a third rating within the hour", [&] {
        return client.Call({{"type", "SetMusicRate"}, {"clipId", clips[2]}, {"rateScore", "1"}}, player);
    });
    // Two started games use up that quota, and each must hand out exactly one clip.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(client.Call({{"type", "StartGame"}}, player).json["onlineData"]["clips"].size(), 1u);
    ExpectRefused("a third game within the hour", [&] {
        return client.Call({{"type", "StartGame"}}, player);
    });
}

} // namespace
} // namespace servicetest
