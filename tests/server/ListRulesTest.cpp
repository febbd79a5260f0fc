// Ranking windows, the rating that resists single votes, activity scores and the time limits of
// uploads and games, on a real SQLite database with the clock in the test's hand.
#include <gtest/gtest.h>

#include <atomic>

#include "Api.h"
#include "PostgresServer.h"
#include "PostgresStorage.h"
#include "ServiceProcess.h"
#include "ServiceRules.h"
#include "SqliteStorage.h"
#include "base/Base64.h"

namespace service {
namespace {

using nlohmann::json;
using servicetest::Members;

constexpr int64_t day = ServiceRules::day;

// Each rule on each back end: SQLite, and a real PostgreSQL.
class ListRules : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        std::string error;
        // Every case starts on an empty database: a new one on the shared PostgreSQL server, or a
        // new file in this fixture's own temporary folder.
        if (GetParam() == "postgres") {
            servicetest::PostgresServer& postgres = servicetest::PostgresServer::Shared();
            ASSERT_EQ(postgres.Problem(), "");
            std::string conninfo = postgres.NewDatabase();
            ASSERT_FALSE(conninfo.empty());
            storage = PostgresStorage::Open(conninfo, "navaz", 2, error);
        } else {
            storage = SqliteStorage::Open((dir.path / "rules.sqlite").string(), 2, error);
        }
        ASSERT_TRUE(storage) << error;
        // The service reads its time through this lambda, so assigning to now is all it takes to
        // move the clock.
        api = std::make_unique<Api>(*storage, *storage, "key", [this] { return now.load(); });
        // Cases send dozens of requests while the clock stands still, so the request limits are
        // switched off.
        api->limits = Limits::None();
    }

    // Sends a request in the form the app uses: the members as text, Base64-encoded, with the key
    // and login token added. members is taken by value, so a caller can send the same list again
    // without collecting duplicate keys.
    Answer Call(Members members, const std::string& token) {
        members.emplace_back("apikey", "key");
        members.emplace_back("logintoken", token);
        return api->Handle(base::Base64::Encode(servicetest::AppClient::TextForm(members)));
    }

    // An account made two days ago, so its ratings count.
    std::string Register(const std::string& nickname) {
        // The clock goes back only for the registration and returns to where it was, so whatever
        // the case does next still happens at its own present.
        now -= 2 * day;
        std::string token = RegisterNow(nickname);
        now += 2 * day;
        return token;
    }

    // Registers at the current time, which leaves the account too young for its ratings to move a
    // ranking.
    std::string RegisterNow(const std::string& nickname) {
        Answer answer = Call(
            {{"type", "Register"}, {"nickname", nickname}, {"avatar", ""}, {"deviceUniqueID", "d"}}, "NONE");
        return answer.body["loginToken"];
    }

    // Puts the upload straight into storage, stamped with the current time, and then publishes it
    // through the API. The note count and the seconds are stored with the upload; the "length" in
    // the request is the same for every song, so a case that needs a longer song passes seconds.
    std::string Publish(const std::string& token, const std::string& title, int64_t notes = 20,
                        double seconds = 1.0) {
        std::string file = "f" + std::to_string(++files);
        file.resize(32, '0');
        EXPECT_TRUE(storage->StoreUpload(NewUpload{file, "bytes", UploadFacts{notes, seconds}, "", now}, {}));
        Answer answer =
            Call({{"type", "PublishSong"}, {"filename", file}, {"title", title}, {"length", "1"}}, token);
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return answer.body.value("clipId", "");
    }

    // The rate travels as decimal text: 0.6 is sent as "0.600000".
    void Rate(const std::string& clipId, double rate, const std::string& token) {
        Answer answer =
            Call({{"type", "SetMusicRate"}, {"clipId", clipId}, {"rateScore", std::to_string(rate)}}, token);
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
    }

    // Keeps the order of the answer, which is what the ranking cases compare. One page of 200
    // holds every song a case publishes.
    std::vector<std::string> Titles(const std::string& type, const std::string& token) {
        Answer answer = Call({{"type", type}, {"page", "1"}, {"perPage", "200"}}, token);
        std::vector<std::string> titles;
        json clips = answer.Json()["onlineData"]["clips"];
        for (auto& clip : clips)
            titles.push_back(clip["title"]);
        return titles;
    }

    // The declaration order matters: members are destroyed in reverse, so api goes before the
    // storage it was built on, and storage before the folder that holds its SQLite file.
    servicetest::TempDir dir;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Api> api;
    std::atomic<int64_t> now{1'800'000'000};
    int files = 0;
};

TEST_P(ListRules, BestListsCoverTheirWindowAndOneTopVoteDoesNotBeatFiftyGoodOnes) {
    std::string author = Register("author");
    int64_t start = now;
    // Songs take their publishing time from the clock, so it is set back for each one and returned
    // to start before the votes.
    now = start - 40 * day;
    Publish(author, "forty days old");
    now = start - 10 * day;
    Publish(author, "ten days old");
    now = start - 2 * day;
    Publish(author, "two days old");
    now = start - 3600;
    std::string loved = Publish(author, "fifty good votes");
    std::string single = Publish(author, "one top vote");
    now = start;
    // A song ranks by the sum of its rates over their number plus ten. Fifty votes of 0.6 give 30
    // / 60 = 0.5, while the single 1.0 gives 1 / 11, about 0.09, although its plain average is
    // higher.
    for (int i = 0; i < 50; ++i)
        Rate(loved, 0.6, Register("fan" + std::to_string(i)));
    Rate(single, 1.0, Register("one fan"));

    using Titles_ = std::vector<std::string>;
    EXPECT_EQ(Titles("BestMusicsOfDay", author), (Titles_{"fifty good votes", "one top vote"}));
    EXPECT_EQ(Titles("BestMusicsOfWeek", author),
              (Titles_{"fifty good votes", "one top vote", "two days old"}));
    // The unrated songs tie at 0 and follow the rated ones, newest first. The song of forty days
    // ago is outside even the month and appears only in the list of new songs below, which has no
    // window.
    EXPECT_EQ(Titles("BestMusicsOfMonth", author),
              (Titles_{"fifty good votes", "one top vote", "two days old", "ten days old"}));
    EXPECT_EQ(Titles("GetNewMusics", author).size(), 5u);
}

TEST_P(ListRules, DislikedSongsSinkBelowUnratedOnes) {
    std::string author = Register("author");
    std::string disliked = Publish(author, "disliked");
    Publish(author, "unrated");
    std::string liked = Publish(author, "liked");
    // One vote of -1 gives -1 / 11, below the 0 of an unrated song, and one of 0.2 gives 0.2 / 11,
    // just above it.
    Rate(disliked, -1, Register("critic"));
    Rate(liked, 0.2, Register("friend"));
    EXPECT_EQ(Titles("BestMusicsOfWeek", author), (std::vector<std::string>{"liked", "unrated", "disliked"}));
}

TEST_P(ListRules, BestAuthorsScoreTheWeeksSongsRatingsAndStars) {
    std::string busy = Register("busy");
    std::string rated = Register("rated");
    std::string old = Register("old");
    std::string fan = Register("fan");
    // Eight days back puts this song outside the week, so "old" is missing from the answer and
    // only two authors remain.
    now -= 8 * day;
    Publish(old, "last week");
    now += 8 * day;
    Publish(busy, "a");
    Publish(busy, "b");                      // 2 songs: 20
    std::string hit = Publish(rated, "hit"); // 1 song: 10
    Rate(hit, 1.0, fan);                     // + (1 + 1)
    // The rated author reaches 10 + 2 + 1.5 = 13.5. Giving a rating earns nothing: busy votes here
    // and stays at 20.
    Rate(hit, 0.5, busy);                    // + (1 + 0.5)
    Answer answer = Call({{"type", "GetBestWeekAuthors"}, {"page", "1"}, {"perPage", "200"}}, fan);
    json authors = answer.Json()["onlineData"]["authors"];
    ASSERT_EQ(authors.size(), 2u) << answer.Json().dump();
    EXPECT_EQ(authors[0]["nickname"], "busy");
    EXPECT_EQ(authors[0]["score"], "20");
    EXPECT_EQ(authors[1]["nickname"], "rated");
    EXPECT_EQ(authors[1]["score"], "13.5");
}

TEST_P(ListRules, UploadsExpireAfterADayAndGamesMustBeFinishedWithinTheirTime) {
    std::string author = Register("author");
    std::string player = Register("player");
    std::string file(32, 'a');
    ASSERT_TRUE(storage->StoreUpload(NewUpload{file, "bytes", UploadFacts{20, 1.0}, "", now}, {}));
    // One second past the day is enough: the stored file is then answered with 404, as if it were
    // not there.
    now += day + 1;
    Answer late =
        Call({{"type", "PublishSong"}, {"filename", file}, {"title", "late"}, {"length", "1"}}, author);
    EXPECT_EQ(late.status, 404);

    std::string clip = Publish(author, "challenge");
    Members finish{{"type", "GameFinishResult"}, {"clipId", clip}, {"scoreWeight", "0.5"}, {"stars", "2"}};
    ASSERT_EQ(Call({{"type", "StartGame"}}, player).body["onlineData"]["clips"].size(), 1u);
    now += ServiceRules::gameLifetime + 1;
    EXPECT_EQ(Call(finish, player).status, 409) << "a game left open too long no longer counts";

    // Starting twice leaves one open game, so the first finish is accepted and the second gets
    // 409. No time passes before the finish, which works only because this song lasts a single
    // second.
    ASSERT_EQ(Call({{"type", "StartGame"}}, player).body["onlineData"]["clips"].size(), 1u);
    ASSERT_EQ(Call({{"type", "StartGame"}}, player).body["onlineData"]["clips"].size(), 1u);
    Answer finished = Call(finish, player);
    ASSERT_EQ(finished.status, 200) << finished.body.dump();
    EXPECT_EQ(finished.body["score"], 2);
    EXPECT_EQ(Call(finish, player).status, 409) << "two starts, but the second closed the first";
}

TEST_P(ListRules, FreshAccountsRateButMoveNoRankingUntilTheyAreADayOld) {
    std::string author = Register("author");
    std::string established = Publish(author, "rated by fifteen");
    std::string pushed = Publish(author, "pushed by puppets");
    // These listeners are two days old, so their votes count at once: 15 x 0.6 = 9, and 9 / 25 =
    // 0.36. The pushed song stays at 0 for now, since none of its six votes count yet.
    for (int i = 0; i < 15; ++i)
        Rate(established, 0.6, Register("listener" + std::to_string(i)));
    // Six accounts made a moment ago, all voting the new song to the top: 6 / 16 would beat 9 / 25.
    for (int i = 0; i < 6; ++i)
        Rate(pushed, 1.0, RegisterNow("puppet" + std::to_string(i)));

    using Titles_ = std::vector<std::string>;
    EXPECT_EQ(Titles("BestMusicsOfWeek", author), (Titles_{"rated by fifteen", "pushed by puppets"}));
    json clips = Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, author)
                     .Json()["onlineData"]["clips"];
    // Both songs were published at the same clock time, and the later one is listed first, so
    // entry 0 is the pushed song.
    EXPECT_EQ(clips[0]["rates"], "6") << "their ratings are kept and shown";
    EXPECT_EQ(clips[0]["avgRate"], "1");
    Answer authors = Call({{"type", "GetBestWeekAuthors"}, {"page", "1"}, {"perPage", "200"}}, author);
    // Had the six new votes counted, they would have added 6 x 2 = 12 and made the score 56.
    EXPECT_EQ(authors.Json()["onlineData"]["authors"][0]["score"], "44")
        << "20 for two songs, 15 x 1.6 for the counted";

    // A day later the sweep counts them, as it counts every account once it is a day old.
    now += ServiceRules::raterAge;
    // The cutoff is the very second in which the six accounts were made, so an account exactly
    // raterAge old is already included. Only those six ratings are promoted, because the
    // listeners' votes counted from the start.
    auto promoted = storage->PromoteRatings(now - ServiceRules::raterAge);
    ASSERT_TRUE(promoted);
    EXPECT_EQ(*promoted, 6);
    // With the six votes counted the order turns round: 6 / 16 = 0.375 against 0.36.
    EXPECT_EQ(Titles("BestMusicsOfWeek", author), (Titles_{"pushed by puppets", "rated by fifteen"}));
    promoted = storage->PromoteRatings(now - ServiceRules::raterAge);
    EXPECT_EQ(*promoted, 0) << "counted once";
    EXPECT_EQ(Titles("BestMusicsOfWeek", author), (Titles_{"pushed by puppets", "rated by fifteen"}));
}

TEST_P(ListRules, AGameResultCountsOnlyOnceTheSongHasHadTimeToPlay) {
    std::string author = Register("author");
    std::string player = Register("player");
    std::string clip = Publish(author, "a minute long", 20, 60.0);
    Members finish{{"type", "GameFinishResult"}, {"clipId", clip}, {"scoreWeight", "0.5"}, {"stars", "2"}};
    ASSERT_EQ(Call({{"type", "StartGame"}}, player).body["onlineData"]["clips"].size(), 1u);
    // The last value is one second short of the 57 accepted below. Each early finish must be
    // refused without closing the game, as the single start above serves all four attempts.
    for (int64_t after : {0, 10, 56}) {
        int64_t started = now;
        now += after;
        Answer early = Call(finish, player);
        EXPECT_EQ(early.status, 409) << after << " seconds after the start: " << early.body.dump();
        // Back to the moment of the start, so each delay is measured from there and they do not
        // add up.
        now = started;
    }
    now += 57; // the length, less the margin for clocks that count whole seconds
    Answer finished = Call(finish, player);
    ASSERT_EQ(finished.status, 200) << "the game stayed open: " << finished.body.dump();
    EXPECT_EQ(finished.body["score"], 2);
}

// Runs each case once per back end and uses the back end's name as the suffix, so a filter ending
// in /sqlite runs the cases without a PostgreSQL server.
INSTANTIATE_TEST_SUITE_P(Backends, ListRules, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace service
