// What navaz-service does with requests that are wrong, hostile or too big: a clear error status
// with a JSON error object, and nothing stored or changed.
#include <gtest/gtest.h>

#include <httplib.h>

#include <random>

#include "PostgresServer.h"
#include "ServiceProcess.h"

namespace servicetest {
namespace {

using nlohmann::json;

// Starts a service on each back end for each test, sends it bad requests over HTTP and checks the
// status, the error object and what is still stored. SetUp depends on its order: the back end is
// chosen before the start, the client needs the port, and publishing needs both a token and the
// name the upload returned. It leaves one song, "kept", whose clipId and owner's token let a bad
// request be right in all but one respect. ExpectError judges a refusal, and NewSongs shows
// afterwards whether anything changed.
class BadInput : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // Configure returns what went wrong, so comparing with an empty text prints the reason on
        // failure. A fatal failure here also keeps the test body from running.
        ASSERT_EQ(PostgresServer::Configure(service, GetParam()), "");
        ASSERT_TRUE(service.Start());
        app = std::make_unique<AppClient>(service.Port(), service.Key());
        token = app->Register("player");
        ASSERT_FALSE(token.empty());
        Reply upload = app->Upload(SongBytes(20, "song"));
        ASSERT_EQ(upload.status, 200);
        Reply publish = app->Call({{"type", "PublishSong"},
                                   {"filename", upload.body},
                                   {"title", "kept"},
                                   {"category", "none"},
                                   {"meta", "{meta1}"},
                                   {"length", "4"}},
                                  token);
        ASSERT_EQ(publish.status, 200);
        clipId = publish.json["clipId"];
    }

    // Uses the valid token, so a correct count also shows that the service still answers after the
    // bad requests.
    json NewSongs() {
        return app->Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, token)
            .json["onlineData"]["clips"];
    }

    static void ExpectError(const Reply& reply, int status, const std::string& what) {
        EXPECT_EQ(reply.status, status) << what << ": " << reply.body;
        // The value calls below throw on anything but an object, so this check must stop first. It
        // leaves only this helper; the calling test goes on to its next case.
        ASSERT_TRUE(reply.json.is_object()) << what << ": " << reply.body;
        EXPECT_EQ(reply.json.value("status", ""), "error") << what;
        EXPECT_FALSE(reply.json.value("message", "").empty()) << what;
    }

    TempDir dir;
    // Declared after dir because it is built from dir.path. Members are destroyed in reverse
    // order, so the service object goes before its folder.
    ServiceProcess service{dir.path};
    std::unique_ptr<AppClient> app;
    std::string token;
    std::string clipId;
};

TEST_P(BadInput, EnvelopeKeyTokenAndMethodAreCheckedBeforeAnythingRuns) {
    AppClient wrongKey(service.Port(), service.Key());
    // The right key plus one character, so comparing only the first characters would wrongly
    // accept it.
    wrongKey.apiKeyOverride = service.Key() + "x";
    ExpectError(
        wrongKey.Call({{"type", "Register"}, {"nickname", "x"}, {"avatar", ""}, {"deviceUniqueID", "d"}},
                      "NONE"),
        403, "wrong key on Register");
    // The token belongs to the song's owner, so only the key can be the cause of the refusal.
    ExpectError(wrongKey.Call({{"type", "RemoveSong"}, {"clipId", clipId}}, token), 403,
                "wrong key on RemoveSong");

    // Written by hand to leave out the apikey member while the token stays valid. The raw literal
    // ends just inside the opening quote of the token's value.
    std::string noKey = AppClient::Base64(
        R"({"type":"GetNewMusics","page":"1","perPage":"200","logintoken":")" + token + "\"}");
    struct Case {
        const char* what;
        std::string form;
        int status;
    };
    // The sizes keep the causes apart: 2500 brackets each way make 5000 bytes, or 6668 as Base64,
    // which is under 8 KiB, so the nesting itself is refused with 400. The 9000 blanks are over
    // the limit before and after encoding and get 413. The form text %25%25%25 decodes to three
    // percent signs, which are not Base64 letters.
    std::vector<Case> cases{
        {"no inputParams", "other=1", 400},
        {"not Base64", "inputParams=%25%25%25", 400},
        {"Base64 of no JSON", "inputParams=" + AppClient::Base64("not json"), 400},
        {"a JSON array", "inputParams=" + AppClient::Base64("[1,2]"), 400},
        {"no API key", "inputParams=" + noKey, 403},
        {"deeply nested", "inputParams=" + AppClient::Base64(std::string(2500, '[') + std::string(2500, ']')),
         400},
        {"over 8 KiB", "inputParams=" + AppClient::Base64(std::string(9000, ' ')), 413},
    };
    for (const Case& c : cases)
        ExpectError(app->Raw("api.php", c.form), c.status, c.what);

    ExpectError(app->Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, "f00d"), 401,
                "unknown token");
    ExpectError(app->Call({{"type", "RemoveSong"}, {"clipId", clipId}}, "NONE"), 401, "no token");
    ExpectError(app->Call({{"type", "DropEverything"}}, token), 400, "unknown method");
    ExpectError(app->Call({{"page", "1"}}, token), 400, "no type");
    // Two of the calls above tried to remove this very song, one with a wrong key and one with no
    // token, so a count of 1 shows that neither took effect.
    EXPECT_EQ(NewSongs().size(), 1u);
}

TEST_P(BadInput, MembersOutOfRangeAreRefusedAndPagesAreBounded) {
    struct Case {
        Members members;
        int status;
    };
    // A malformed value gets 400, while a well-formed id or file name that matches nothing gets
    // 404. The length of -3 gets 400 although no file "x" was uploaded, so the length is checked
    // before the file is looked up. Changing the title gets 403 even though the caller published
    // the song.
    std::vector<Case> cases{
        {{{"type", "GetNewMusics"}, {"page", "-1"}, {"perPage", "200"}}, 400},
        {{{"type", "GetNewMusics"}, {"page", "0"}, {"perPage", "200"}}, 400},
        {{{"type", "GetNewMusics"}, {"page", "one"}, {"perPage", "200"}}, 400},
        {{{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "0"}}, 400},
        {{{"type", "GetNewMusics"}, {"perPage", "200"}}, 400},
        {{{"type", "SetMusicRate"}, {"clipId", clipId}, {"rateScore", "nan"}}, 400},
        {{{"type", "SetMusicRate"}, {"clipId", clipId}, {"rateScore", "1,5"}}, 400},
        {{{"type", "SetMusicRate"}, {"clipId", "99999"}, {"rateScore", "1"}}, 404},
        {{{"type", "RemoveSong"}, {"clipId", "1 OR 1=1"}}, 400},
        {{{"type", "GetProfileMusics"}, {"accountId", "1' OR '1'='1"}, {"page", "1"}, {"perPage", "200"}},
         400},
        {{{"type", "GetNewMusics"}, {"page", "1; DROP TABLE songs"}, {"perPage", "200"}}, 400},
        {{{"type", "PublishSong"}, {"filename", "../navaz.sqlite"}, {"title", "t"}, {"length", "1"}}, 404},
        {{{"type", "PublishSong"}, {"filename", "x"}, {"title", "t"}, {"length", "-3"}}, 400},
        {{{"type", "GameFinishResult"}, {"clipId", clipId}, {"scoreWeight", "0.5"}, {"stars", "-1"}}, 400},
        {{{"type", "GameFinishResult"}, {"clipId", clipId}, {"scoreWeight", "0.5"}, {"stars", "1"}}, 409},
        {{{"type", "GetProfile"}, {"accountId", "424242"}}, 404},
        {{{"type", "SetAvatar"}, {"avatar", "{\"type\":\"big\"}"}}, 400},
        {{{"type", "ChangeSongTitle"}, {"clipId", clipId}, {"title", "x"}}, 403},
    };
    for (const Case& c : cases)
        ExpectError(app->Call(c.members, token), c.status, AppClient::TextForm(c.members));

    struct Page {
        const char* page;
        const char* perPage;
        size_t rows;
    };
    // Page 1000000000 of 200 rows starts near row 200 billion, beyond 32 bits, and must come back
    // empty rather than fail. A huge perPage is accepted too: the one song is on page 1 and page 2
    // is empty.
    for (const Page& p :
         std::vector<Page>{{"1000000000", "200", 0}, {"1", "1000000", 1}, {"2", "1000000", 0}}) {
        Reply reply = app->Call({{"type", "GetNewMusics"}, {"page", p.page}, {"perPage", p.perPage}}, token);
        EXPECT_EQ(reply.status, 200) << p.page << " " << p.perPage;
        EXPECT_EQ(reply.json["onlineData"]["clips"].size(), p.rows) << p.page << " " << p.perPage;
    }
    EXPECT_EQ(NewSongs()[0]["title"], "kept");
    // The refused ratings above must not have been counted, just as the refused title change must
    // not show.
    EXPECT_EQ(NewSongs()[0]["rates"], "0");
}

TEST_P(BadInput, SqlMetacharactersAndQuotesInEveryTextMemberAreKeptAsText) {
    // The single quote would end an SQL string, the double quote and backslash need escaping in
    // JSON, and the last two characters are wildcards in LIKE. The text is exactly 40 characters
    // long, which the nickname check relies on.
    const std::string nasty = "x' OR '1'='1'; DROP TABLE songs;--\" \\ %_";
    std::string player = app->Register(nasty);
    ASSERT_FALSE(player.empty());
    std::string accountId = app->Call({{"type", "Login"}}, player).json["accountId"];
    // The avatar is JSON text carried inside a JSON member, so the quotes are escaped twice on the
    // way in, and the check below parses the member once more.
    std::string avatar = json{{"type", 0}, {"data", nasty}}.dump();
    EXPECT_EQ(app->Call({{"type", "SetAvatar"}, {"avatar", avatar}}, player).status, 200);
    EXPECT_EQ(app->Call({{"type", "SetFirebaseToken"}, {"firebaseToken", nasty}}, player).status, 200);
    // The added mark is character 41. The list must later show the nickname without it, which
    // proves both the cut and that the first 40 characters are unharmed.
    EXPECT_EQ(app->Call({{"type", "SetNickname"}, {"nickname", nasty + "!"}}, player).status, 200);
    Reply upload = app->Upload(SongBytes(3, nasty));
    Reply publish = app->Call({{"type", "PublishSong"},
                               {"filename", upload.body},
                               {"title", nasty},
                               {"category", nasty},
                               {"meta", nasty},
                               {"length", "2"}},
                              player);
    ASSERT_EQ(publish.status, 200) << publish.body;

    // The newest song comes first, so index 0 is the one just published and "kept" follows it.
    json clips = NewSongs();
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0]["title"], nasty);
    EXPECT_EQ(clips[0]["nickname"], nasty) << "the 41st character is cut";
    EXPECT_EQ(json::parse(clips[0]["avatar"].get<std::string>())["data"], nasty);
    // Spliced into the query, this text could make the condition true for both songs. A single hit
    // shows that it was compared as plain text.
    Reply search = app->Call(
        {{"type", "GetSearchSongs"}, {"searchText", "' OR '1'='1"}, {"page", "1"}, {"perPage", "200"}},
        token);
    EXPECT_EQ(search.json["onlineData"]["clips"].size(), 1u) << "only the song whose title holds that text";
    Reply percent = app->Call(
        {{"type", "GetSearchSongs"}, {"searchText", "%"}, {"page", "1"}, {"perPage", "200"}}, token);
    EXPECT_EQ(percent.json["onlineData"]["clips"].size(), 1u)
        << "% is a letter to search for, not a wildcard";
    // Read with the first player's token, so the name also has to come out right for another
    // account and through another method than the song list.
    Reply profile = app->Call({{"type", "GetProfile"}, {"accountId", accountId}}, token);
    EXPECT_EQ(profile.json["profile"]["nickname"], clips[0]["nickname"]);
}

TEST_P(BadInput, MangledEnvelopesGetClientErrorsAndTheServiceStaysUp) {
    // A valid request with bytes overwritten, cut or repeated at random places (fixed seed).
    std::string valid = AppClient::TextForm({{"type", "SetMusicRate"},
                                             {"clipId", clipId},
                                             {"rateScore", "1"},
                                             {"apikey", service.Key()},
                                             {"logintoken", token}});
    // The standard fixes the numbers this generator gives for a seed. Taking remainders keeps the
    // draws the same on each platform, which the standard distributions would not promise.
    std::mt19937 random(20261223);
    using namespace std::string_literals;
    // The s suffix keeps the zero byte and what follows it; converted from a plain literal, the
    // string would end there. The last two bytes are not valid UTF-8.
    const std::string noise = "{}[]\":,\\ 0-1e9\x00\xff\xd8"s;
    for (int i = 0; i < 300; ++i) {
        std::string text = valid;
        int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = noise[random() % noise.size()];
                break;
            case 1:
                // Removes 1 to 8 bytes. Near the end erase takes only what is left, so at the last
                // position a draw of 8 removes one byte.
                text.erase(at, 1 + random() % 8);
                break;
            default:
                text.insert(at, text.substr(at, random() % 16));
                break;
            }
            // The next edit takes a remainder by the text's size, which must not be zero.
            if (text.empty()) text = "{";
        }
        // The damage is done before encoding, so it reaches the JSON parser instead of being
        // stopped as bad Base64. The second encoding is needed because a plus sign from Base64
        // would be read as a blank in a form.
        Reply reply = app->Raw("api.php",
                               "inputParams=" + httplib::detail::encode_query_param(AppClient::Base64(text)));
        // A 200 is allowed because an edit can leave the request valid: repeating 0 bytes, for
        // one, changes nothing. A server error fails the check, and so does a status of 0 for a
        // lost connection.
        EXPECT_TRUE(reply.status == 200 || (reply.status >= 400 && reply.status < 500))
            << reply.status << " " << text;
    }
    EXPECT_EQ(NewSongs().size(), 1u);
}

TEST_P(BadInput, UploadsAndFileNamesFromOutsideNeverReachTheFileSystem) {
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    std::string song = SongBytes(10);
    // The first case is 1048577 bytes, a single byte over the limit. The last one starts as a
    // proper song and lacks only its final 5 bytes, so checking just the beginning would accept
    // it.
    std::vector<Case> cases{
        {"just over 1 MiB", std::string(1024 * 1024 + 1, 'x'), 413},
        {"not a song", "plain text, not a song", 400},
        {"empty", "", 400},
        {"a song cut short", song.substr(0, song.size() - 5), 400},
    };
    for (const Case& c : cases) {
        Reply reply = app->Upload(c.bytes);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body.substr(0, 200);
    }
    // A body announced far over the limit is refused before it is read, so the client may see the
    // 413 or only the closed connection; never a stored file.
    Reply huge = app->Upload(std::string(3 * 1024 * 1024, 'x'));
    EXPECT_TRUE(huge.status == 413 || huge.status == 0) << huge.status;

    httplib::Client client("127.0.0.1", service.Port());
    // The song itself is good and only the form field has the wrong name, so the 400 must come
    // from the missing file part.
    auto noFilePart =
        client.Post("/uploader.php",
                    httplib::MultipartFormDataItems{{"song", song, "a.dat", "application/octet-stream"}});
    // The client's result is empty when no response arrived, and reading the status would then be
    // invalid.
    ASSERT_TRUE(noFilePart);
    EXPECT_EQ(noFilePart->status, 400);

    // The paths climb out of the folder with plain dots, encoded dots and encoded slashes, or name
    // the database directly. The two names of 32 hex digits differ only in case and match no
    // upload.
    for (const char* path :
         {"/files/../navaz.sqlite", "/files/%2e%2e/navaz.sqlite", "/files/..%2fnavaz.sqlite",
          "/files/%2e%2e%2f%2e%2e%2fetc%2fpasswd", "/files/navaz.sqlite", "/files/",
          "/files/0123456789ABCDEF0123456789ABCDEF", "/files/0123456789abcdef0123456789abcdef",
          "/navaz.sqlite", "/../navaz.sqlite"}) {
        Reply reply = app->Get(path);
        EXPECT_GE(reply.status, 400) << path;
        // An SQLite database file begins with this text, and the next check looks for the root
        // entry of the password file, so a leak shows whatever the status says.
        EXPECT_EQ(reply.body.find("SQLite format"), std::string::npos) << path;
        EXPECT_EQ(reply.body.find("root:"), std::string::npos) << path;
    }
    // Uploading alone publishes nothing, so the list still holds just the song from SetUp.
    EXPECT_EQ(NewSongs().size(), 1u);
}

// Both names are plain letters and can serve as test names unchanged. A back end with a dash in
// its name would have to go through PostgresServer::TestName first.
INSTANTIATE_TEST_SUITE_P(Backends, BadInput, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace servicetest
