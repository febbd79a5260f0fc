// One community's life on a real navaz-service: accounts, songs, lists, ratings, moderation and
// the challenge, spoken in the app's own envelope.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "PostgresServer.h"
#include "ServiceProcess.h"

namespace servicetest {
namespace {

using nlohmann::json;

// Plays whole user stories against a running service and checks the answers a client would see.
// The fixture starts one or two instances for the chosen back end, and its helpers wrap the usual
// requests: Publish does upload and publish, List fetches a page of up to 200 entries, Login reads
// the account back, and MakeEditor runs the admin command beside the live service. Within a test
// the steps build on each other, so songs, ratings and roles made early decide what later lists,
// refusals and challenge games must show.
const std::regex isoUtc(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)");
const std::regex decimalId(R"([1-9][0-9]*)");

// The same journey on each back end: SQLite files, a real PostgreSQL, and two instances on one
// PostgreSQL taking the requests in turn (as behind a load balancer), so that nothing one instance
// keeps in memory is needed by the other.
class Journey : public ::testing::TestWithParam<std::string> {
  protected:
    // Both services are passed to Configure, but the second is started only for the pair. A failed
    // ASSERT here makes GoogleTest skip the test body, so no test runs without `app`.
    void SetUp() override {
        ASSERT_EQ(PostgresServer::Configure(service, GetParam(), &second), "");
        ASSERT_TRUE(service.Start());
        std::vector<int> ports{service.Port()};
        if (GetParam() == "postgres-pair") {
            ASSERT_TRUE(second.Start());
            ports.push_back(second.Port());
        }
        app = std::make_unique<AppClient>(ports, service.Key());
    }

    // A removal reaches the other instance's cache of files/ within two seconds.
    int SettledStatus(const std::string& path, int expected) {
        // Twice the two seconds allowed, to leave room on a slow machine. When time runs out the
        // last status seen is returned, so the caller's EXPECT shows it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        int status = app->Get(path).status;
        while (status != expected && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            status = app->Get(path).status;
        }
        return status;
    }

    // Uploads and publishes a song; returns its clip id as text.
    std::string Publish(const std::string& token, const std::string& title, int notes) {
        // The body of a successful upload is the name the file was stored under, and publishing
        // refers to it by that name. The checks are EXPECT, not ASSERT, because ASSERT cannot be
        // used in a function that returns a value; a failed publish therefore shows up at the
        // caller too, as an empty id when the answer has no "clipId".
        Reply upload = app->Upload(SongBytes(notes, title));
        EXPECT_EQ(upload.status, 200) << upload.body;
        Reply publish = app->Call({{"type", "PublishSong"},
                                   {"filename", upload.body},
                                   {"title", title},
                                   {"category", "none"},
                                   {"meta", "{meta1}"},
                                   {"length", "12.5"}},
                                  token);
        EXPECT_EQ(publish.status, 200) << publish.body;
        return publish.json.value("clipId", "");
    }

    // `extra` goes between the type and the paging members. The entries sit under "authors" for
    // GetBestWeekAuthors and under "clips" for the other lists; if that member is missing the
    // result is an empty array, so callers check the size before they index.
    json List(const std::string& type, const std::string& token, Members extra = {}) {
        Members members{{"type", type}};
        members.insert(members.end(), extra.begin(), extra.end());
        members.emplace_back("page", "1");
        members.emplace_back("perPage", "200");
        Reply reply = app->Call(members, token);
        EXPECT_EQ(reply.status, 200) << type << ": " << reply.body;
        return reply.json["onlineData"].value(type == "GetBestWeekAuthors" ? "authors" : "clips",
                                              json::array());
    }

    // Keeps the order of the list, so comparing the result with a vector checks the sorting as
    // well as the titles.
    static std::vector<std::string> Titles(const json& clips) {
        std::vector<std::string> titles;
        for (auto& clip : clips)
            titles.push_back(clip["title"]);
        return titles;
    }

    json Login(const std::string& token) { return app->Call({{"type", "Login"}}, token).json; }

    // True only if the command exits with 0. It must name the same store as the service: the data
    // directory, and the PostgreSQL connection if there is one. The shell accepts arguments after
    // a redirection, so `--postgres` may follow `> /dev/null`; the single quotes keep a connection
    // string with blanks in one piece.
    bool MakeEditor(const std::string& accountId) {
        std::string command = std::string(NAVAZ_SERVICE_BINARY) + " admin make-editor " + accountId +
                              " --data " + service.DataDir().string() + " > /dev/null";
        if (!service.Postgres().empty()) command += " --postgres '" + service.Postgres() + "'";
        return std::system(command.c_str()) == 0;
    }

    // The order matters: each service is built from the path of a directory declared before it,
    // and destruction in reverse removes the client first, then the services, then the
    // directories.
    TempDir dir, secondDir;
    ServiceProcess service{dir.path};
    ServiceProcess second{secondDir.path};
    std::unique_ptr<AppClient> app;
};

TEST_P(Journey, AccountsLogInWithTheirTokenAndEditorsAreMadeByTheAdminCommand) {
    Reply registered = app->Call({{"type", "Register"},
                                  {"nickname", "  نوازنده  "},
                                  {"avatar", "{\n  \"type\": 0,\n  \"data\": \"avatar_3\"\n}"},
                                  {"deviceUniqueID", "device-1"}},
                                 "NONE");
    ASSERT_EQ(registered.status, 200) << registered.body;
    std::string token = registered.json["loginToken"];
    EXPECT_GE(token.size(), 32u);
    EXPECT_TRUE(std::regex_match(registered.json["now"].get<std::string>(), isoUtc));
    EXPECT_NE(token, app->Register("second"));

    json login = Login(token);
    EXPECT_EQ(login["status"], "ok");
    ASSERT_TRUE(login["accountId"].is_string());
    EXPECT_TRUE(std::regex_match(login["accountId"].get<std::string>(), decimalId));
    EXPECT_TRUE(std::regex_match(login["now"].get<std::string>(), isoUtc));
    EXPECT_EQ(login["m"], 0);

    // As long as the shortest token accepted above, but never issued: the answer is "notfound",
    // the same as for "NONE".
    Reply unknown = app->Call({{"type", "Login"}}, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(unknown.json["status"], "notfound");
    EXPECT_EQ(app->Call({{"type", "Login"}}, "NONE").json["status"], "notfound");

    std::string id = login["accountId"];
    // The command changes the store while the service is running; the next login with the same
    // token must show it without a restart.
    ASSERT_TRUE(MakeEditor(id));
    EXPECT_EQ(Login(token)["m"], 1);
    EXPECT_FALSE(MakeEditor("999999"));

    Reply profile = app->Call({{"type", "GetProfile"}, {"accountId", id}}, token);
    ASSERT_EQ(profile.status, 200) << profile.body;
    json p = profile.json["profile"];
    EXPECT_EQ(p["id"], id);
    EXPECT_EQ(p["nickname"], "نوازنده");
    // The avatar is JSON text inside a JSON string, so it is parsed a second time; line breaks and
    // blanks in that text then make no difference.
    json avatar = json::parse(p["avatar"].get<std::string>());
    EXPECT_EQ(avatar["type"], 0);
    EXPECT_EQ(avatar["data"], "avatar_3");
    EXPECT_EQ(p["level"], 1);
    EXPECT_EQ(p["followers"], 0);
    EXPECT_EQ(p["following"], 0);

    EXPECT_EQ(app->Call({{"type", "SetNickname"}, {"nickname", "نوا"}}, token).status, 200);
    EXPECT_EQ(app->Call({{"type", "SetAvatar"}, {"avatar", R"({"type":0,"data":"avatar_9"})"}}, token).status,
              200);
    EXPECT_EQ(app->Call({{"type", "SetFirebaseToken"}, {"firebaseToken", "push-token"}}, token).status, 200);
    EXPECT_EQ(app->Call({{"type", "RemoteParams"}}, token).status, 200);
    p = app->Call({{"type", "GetProfile"}, {"accountId", id}}, token).json["profile"];
    EXPECT_EQ(p["nickname"], "نوا");
    EXPECT_EQ(json::parse(p["avatar"].get<std::string>())["data"], "avatar_9");
}

TEST_P(Journey, PublishedSongsAreListedServedRatedModeratedAndPlayedInTheChallenge) {
    std::string author = app->Register("author");
    std::string listener = app->Register("listener");
    std::string other = app->Register("other");
    std::string editor = app->Register("editor");
    std::string authorId = Login(author)["accountId"];
    ASSERT_TRUE(MakeEditor(Login(editor)["accountId"]));

    // Upload, then publish once; the file is served only once published. The song lasts 2.5
    // seconds, so a challenge game of it may be finished at once.
    std::string bytes = SongBytes(30, "first", 2.5f);
    Reply upload = app->Upload(bytes);
    ASSERT_EQ(upload.status, 200) << upload.body;
    std::string filename = upload.body;
    EXPECT_TRUE(std::regex_match(filename, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(app->Get("/files/" + filename).status, 404);
    Members publish{{"type", "PublishSong"}, {"filename", filename}, {"title", "  آهنگ یکی  "},
                    {"category", "none"},    {"meta", "{meta1}"},    {"length", "12.5"}};
    Reply published = app->Call(publish, author);
    ASSERT_EQ(published.status, 200) << published.body;
    std::string first = published.json["clipId"];
    // A file can be published once, whoever asks: the author's repeat and another account's
    // attempt both get 409.
    EXPECT_EQ(app->Call(publish, author).status, 409);
    EXPECT_EQ(app->Call(publish, listener).status, 409);
    Reply file = app->Get("/files/" + filename);
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, bytes);

    // The note counts matter later: 5 notes are too few for the challenge, while the listener's 40
    // give the author a song to play.
    std::string second = Publish(author, "کتاب‌خانه", 5);
    std::string listenerSong = Publish(listener, "listener's song", 40);

    // The clip object, member by member, in the types the song rows read.
    json clips = List("GetNewMusics", listener);
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(Titles(clips),
              (std::vector<std::string>{"listener's song", "کتاب‌خانه", "آهنگ یکی"}));
    // The newest song comes first, so the first one published is at index 2.
    json clip = clips[2];
    EXPECT_EQ(clip["clipId"], first);
    EXPECT_EQ(clip["accountId"], authorId);
    EXPECT_EQ(clip["nickname"], "author");
    EXPECT_EQ(json::parse(clip["avatar"].get<std::string>())["data"], "avatar_1");
    EXPECT_EQ(clip["filename"], filename);
    EXPECT_EQ(clip["length"], 12.5);
    EXPECT_EQ(clip["avgRate"], "0");
    EXPECT_EQ(clip["rates"], "0");
    EXPECT_EQ(clip["editorChoice"], false);
    for (const char* list : {"BestMusicsOfDay", "BestMusicsOfWeek", "BestMusicsOfMonth"}) {
        EXPECT_EQ(List(list, listener).size(), 3u) << list;
    }

    // Search folds Arabic and Persian letter forms and ignores the zero-width non-joiner.
    struct Search {
        const char* text;
        std::vector<std::string> titles;
    };
    // "AUTHOR" finds songs by nickname whatever the case, which is why the listener's song is
    // absent. Blanks, or vowel marks alone (U+064E), leave nothing to search for and must find
    // nothing rather than everything.
    for (const Search& search : std::vector<Search>{{"يكي", {"آهنگ یکی"}},
                                                    {"كتابخانه", {"کتاب‌خانه"}},
                                                    {"کتاب‌خانه", {"کتاب‌خانه"}},
                                                    {"AUTHOR", {"کتاب‌خانه", "آهنگ یکی"}},
                                                    {"nothing like it", {}},
                                                    {"  ", {}},
                                                    {"\u064E\u064E", {}}}) {
        EXPECT_EQ(Titles(List("GetSearchSongs", listener, {{"searchText", search.text}})), search.titles)
            << search.text;
    }

    // One rating per account and song, the latest one counts, clamped, never one's own song.
    EXPECT_EQ(app->Call({{"type", "SetMusicRate"}, {"clipId", first}, {"rateScore", "1"}}, listener).status,
              200);
    EXPECT_EQ(app->Call({{"type", "SetMusicRate"}, {"clipId", first}, {"rateScore", "0.5"}}, listener).status,
              200);
    // The 7 is accepted but counts as 1. With the listener's latest 0.5 that makes (0.5 + 1) / 2 =
    // 0.75 from 2 ratings, as checked below.
    EXPECT_EQ(app->Call({{"type", "SetMusicRate"}, {"clipId", first}, {"rateScore", "7"}}, other).status,
              200);
    EXPECT_EQ(app->Call({{"type", "SetMusicRate"}, {"clipId", first}, {"rateScore", "1"}}, author).status,
              403);
    clip = List("GetProfileMusics", listener, {{"accountId", authorId}})[1];
    EXPECT_EQ(clip["clipId"], first);
    EXPECT_EQ(clip["avgRate"], "0.75");
    EXPECT_EQ(clip["rates"], "2");

    json authors = List("GetBestWeekAuthors", listener);
    ASSERT_GE(authors.size(), 2u);
    EXPECT_EQ(authors[0]["accountId"], authorId);
    EXPECT_TRUE(authors[0]["score"].is_string());

    // Editors choose and rename; others are refused and nothing changes.
    Members choose{{"type", "SetEditorChoiceSong"}, {"clipId", second}};
    Members rename{{"type", "ChangeSongTitle"}, {"clipId", second}, {"title", "نام تازه"}};
    // The author owns this song and is still refused: choosing and renaming need the editor role,
    // not ownership.
    EXPECT_EQ(app->Call(choose, author).status, 403);
    EXPECT_EQ(app->Call(rename, author).status, 403);
    EXPECT_TRUE(List("GetEditorChoiceSongs", listener).empty());
    EXPECT_EQ(app->Call(choose, editor).status, 200);
    EXPECT_EQ(app->Call(rename, editor).status, 200);
    json chosen = List("GetEditorChoiceSongs", listener);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0]["title"], "نام تازه");
    EXPECT_EQ(chosen[0]["editorChoice"], true);

    // The challenge hands out a song that is not the caller's and counts one finish per start.
    json forAuthor = app->Call({{"type", "StartGame"}}, author).json["onlineData"]["clips"];
    ASSERT_EQ(forAuthor.size(), 1u);
    EXPECT_EQ(forAuthor[0]["clipId"], listenerSong) << "never the caller's own song";
    Reply start = app->Call({{"type", "StartGame"}}, listener);
    ASSERT_EQ(start.status, 200) << start.body;
    ASSERT_EQ(start.json["onlineData"]["clips"].size(), 1u);
    EXPECT_EQ(start.json["onlineData"]["clips"][0]["clipId"], first) << "the 5-note song is too short";
    Members finish{{"type", "GameFinishResult"}, {"clipId", first}, {"scoreWeight", "0.75"}, {"stars", "3"}};
    Members tooMany{{"type", "GameFinishResult"}, {"clipId", first}, {"scoreWeight", "0.1"}, {"stars", "4"}};
    // A refused result must not use up the started game, or the valid finish that follows would
    // get 409 instead of 200.
    EXPECT_EQ(app->Call(tooMany, listener).status, 400) << "30 notes give at most 3 stars";
    Reply finished = app->Call(finish, listener);
    ASSERT_EQ(finished.status, 200) << finished.body;
    EXPECT_EQ(finished.json["score"], 3);
    EXPECT_EQ(app->Call(finish, listener).status, 409);
    EXPECT_EQ(app->Call(finish, other).status, 409) << "another account never started this game";

    // Removal: the author or an editor; the song leaves every list and files/.
    EXPECT_EQ(app->Call({{"type", "RemoveSong"}, {"clipId", first}}, listener).status, 403);
    EXPECT_EQ(app->Call({{"type", "RemoveSong"}, {"clipId", first}}, author).status, 200);
    EXPECT_EQ(app->Call({{"type", "RemoveSong"}, {"clipId", listenerSong}}, editor).status, 200);
    EXPECT_EQ(Titles(List("GetNewMusics", listener)), std::vector<std::string>{"نام تازه"});
    // In the pair the other instance may go on serving the file for a moment, hence the wait
    // instead of a single request.
    EXPECT_EQ(SettledStatus("/files/" + filename, 404), 404);
    // Even its author now gets 404: the song is gone, so this is neither a second success nor a
    // 403.
    EXPECT_EQ(app->Call({{"type", "RemoveSong"}, {"clipId", first}}, author).status, 404);
}

TEST_P(Journey, RawControlCharactersTheAppLeavesInTextsAreReadAsBlanks) {
    // The app's request writer escapes only \\ \" \n \r \t \b \f: a vertical tab or a unit
    // separator pasted into a text arrives raw inside the JSON string.
    std::string player = app->Register("نوا\x0bز");
    ASSERT_FALSE(player.empty());
    std::string id = Login(player)["accountId"];
    EXPECT_EQ(app->Call({{"type", "GetProfile"}, {"accountId", id}}, player).json["profile"]["nickname"],
              "نوا ز");
    EXPECT_EQ(app->Call({{"type", "SetNickname"}, {"nickname", "نوا\x1fی"}}, player).status, 200);
    // A hex escape takes in every hex digit after it. It ends here because "t" is not one; a text
    // going on with a to f or a digit would need a split literal.
    EXPECT_EQ(app->Call({{"type", "SetFirebaseToken"}, {"firebaseToken", "push\x01token"}}, player).status,
              200);
    ASSERT_FALSE(Publish(player, "آهنگ\x0bتازه", 12).empty());

    // The title was sent with \x0b and the search uses \x1f; they match only because both are read
    // as a blank.
    json clips = List("GetSearchSongs", player, {{"searchText", "آهنگ\x1fتازه"}});
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]["title"], "آهنگ تازه");
    EXPECT_EQ(clips[0]["nickname"], "نوا ی");
}

TEST_P(Journey, TheDevelopmentScriptKeepsItsOwnAccountsAndSongs) {
    std::string player = app->Register("player");
    Publish(player, "live song", 12);
    // The last argument picks the script the request goes to. A token issued by one script is
    // unknown to the other, which the two logins below check in both directions.
    std::string developer = app->Register("developer", "api-dev.php");
    ASSERT_FALSE(developer.empty());
    EXPECT_EQ(app->Call({{"type", "Login"}}, developer).json["status"], "notfound");
    EXPECT_EQ(app->Call({{"type", "Login"}}, player, "api-dev.php").json["status"], "notfound");

    // Upload takes no script name, and the file is fetched from the same /files/ path as live
    // songs; only accounts and song lists are kept apart.
    Reply upload = app->Upload(SongBytes(12, "dev song"));
    Reply publish = app->Call({{"type", "PublishSong"},
                               {"filename", upload.body},
                               {"title", "dev song"},
                               {"category", "none"},
                               {"meta", "{meta1}"},
                               {"length", "3"}},
                              developer, "api-dev.php");
    ASSERT_EQ(publish.status, 200) << publish.body;
    Reply devList =
        app->Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, developer, "api-dev.php");
    ASSERT_EQ(devList.json["onlineData"]["clips"].size(), 1u);
    EXPECT_EQ(devList.json["onlineData"]["clips"][0]["title"], "dev song");
    EXPECT_EQ(app->Get("/files/" + upload.body).status, 200);
    EXPECT_EQ(Titles(List("GetNewMusics", player)), std::vector<std::string>{"live song"});
}

// Runs each test once per back end. The names go through TestName because GoogleTest does not
// allow the hyphen of "postgres-pair" in a test name.
INSTANTIATE_TEST_SUITE_P(Backends, Journey, ::testing::Values("sqlite", "postgres", "postgres-pair"),
                         [](const auto& info) { return PostgresServer::TestName(info.param); });

} // namespace
} // namespace servicetest
