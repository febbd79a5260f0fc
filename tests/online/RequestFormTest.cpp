// What the client sends and how it reads what comes back, against small loopback peers: the
// request's text form to the byte, the answers a real service would never give, the cache files
// and the readers of answer members.
#include <sys/stat.h>

#include <filesystem>

#include "LoopbackPeer.h"
#include "OnlineFixture.h"
#include "online/ApiAnswer.h"
#include "online/Cache.h"
#include "online/Profile.h"
#include "persistence/SaveKeys.h"
#include "platform/http/CurlHttpClient.h"

using navaz::ApiAnswer;
using navaz::ApiRequest;
using navaz::Cache;
using navaz::OrgNetworkManager;

namespace {

// These tests need no real service. A test that sends something starts a LoopbackPeer with a fixed
// answer and points NewRun at its address; the others pass an empty address and look only at local
// work such as cache files and time.
struct RequestForm : OnlineFixture {
    // Called after NewRun, it makes the run look registered, so the call under test is the only
    // request the peer receives.
    void StoreToken(const std::string& token) {
        navaz::SaveSystem::SetString(navaz::SaveKeys::loginToken, token);
        ASSERT_TRUE(navaz::SaveSystem::Save());
    }
    static ApiRequest NewSongsPage1() {
        ApiRequest r("GetNewMusics");
        // The order of the two Add calls counts: the members are written in that order, and both
        // the expected bodies and the cache path depend on the text.
        r.Add("page", 1).Add("perPage", 200);
        return r;
    }
};

TEST(ApiRequestText, EscapesOnlyTheSevenJsonEscapesAndKeepsPersianAsItIs) {
    struct Case {
        std::string value, written;
    } cases[] = {
        {"آهنگ «شب» یلدا", "آهنگ «شب» یلدا"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"1\n2\r3\t4\b5\f6", "1\\n2\\r3\\t4\\b5\\f6"},
        {std::string("x\x01y", 3), std::string("x\x01y", 3)}, // other control characters travel raw
        {"", ""},
    };
    for (const Case& c : cases) {
        ApiRequest r("SetNickname");
        r.Add("nickname", c.value);
        // The expected text has a space after each comma and none after a colon. The comparison is
        // exact, so a change of spacing fails here, and it would also move every cache file.
        EXPECT_EQ(r.ToString(), "{\"type\":\"SetNickname\", \"nickname\":\"" + c.written + "\"}") << c.value;
    }
}

TEST(ApiRequestText, AGeneralObjectKeepsItsOrderAndSendsScalarsAsText) {
    // ordered_json keeps the members as they were inserted; plain nlohmann::json sorts them by
    // name and would put "clipId" before "type".
    nlohmann::ordered_json game;
    game["type"] = "GameFinishResult";
    game["clipId"] = 12;
    game["scoreWeight"] = 0.75;
    game["stars"] = 3;
    game["won"] = true;
    auto request = ApiRequest::FromJson(game);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->ToString(),
              "{\"type\":\"GameFinishResult\", \"clipId\":\"12\", \"scoreWeight\":\"0.75\", \"stars\":\"3\", "
              "\"won\":\"true\"}");
    // Only an object has member names to send, so an array gives no request.
    EXPECT_FALSE(ApiRequest::FromJson(nlohmann::ordered_json::array({1, 2})));
}

// Page 1 of the new songs, as it leaves the app: the form body to the byte, the Base64 of the
// text form decoded by hand. With an account and without registration on a fresh device.
TEST_F(RequestForm, PageOneOfTheNewSongsTravelsByteForByte) {
    struct Case {
        const char* token; // stored before the call; empty: a fresh device
        bool registerCheck;
        bool devMode;
        const char* requestLine;
        const char* body;
    } cases[] = {
        {"TOKEN-abc", true, false, "POST /api.php HTTP/1.1",
         "inputParams="
         "eyJ0eXBlIjoiR2V0TmV3TXVzaWNzIiwgInBhZ2UiOiIxIiwgInBlclBhZ2UiOiIyMDAiLCAiYXBpa2V5IjoiS0VZLTEyM"
         "yIsICJsb2dpbnRva2VuIjoiVE9LRU4tYWJjIn0%3D"},
        {"", false, true, "POST /api-dev.php HTTP/1.1",
         "inputParams="
         "eyJ0eXBlIjoiR2V0TmV3TXVzaWNzIiwgInBhZ2UiOiIxIiwgInBlclBhZ2UiOiIyMDAiLCAiYXBpa2V5IjoiS0VZLTEyM"
         "yIsICJsb2dpbnRva2VuIjoiTk9ORSJ9"},
    };
    for (const Case& c : cases) {
        // A new peer for each case, so its list of requests starts empty.
        LoopbackPeer peer(LoopbackPeer::Mode::Answer, R"({"status":"ok","onlineData":{"clips":[]}})");
        NewRun(peer.Url(), false, "KEY-123");
        // devMode changes only the path, from /api.php to /api-dev.php.
        network->devMode = c.devMode;
        if (*c.token) {
            StoreToken(c.token);
        } else {
            // The case before left its token both in the file and in memory. The file goes first,
            // then Reset() drops the values held in memory, so nothing can bring the token back.
            std::filesystem::remove(navaz::SaveSystem::SavePath());
            navaz::SaveSystem::Reset();
        }
        // Both cases have the same request text and so the same cache file. An entry left by the
        // first would still be fresh within 10 seconds, and the second call would never reach its
        // peer.
        std::filesystem::remove(Cache::PathOf(NewSongsPage1().ToString()));
        const Outcome out = Call(NewSongsPage1(), c.registerCheck, false, true, 10);
        EXPECT_TRUE(out.succeeded) << out.error;
        const auto got = peer.Requests();
        ASSERT_EQ(got.size(), 1u) << "no registration, no login: one request";
        EXPECT_EQ(got[0].requestLine, c.requestLine);
        EXPECT_NE(got[0].headers.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
        // The = that pads the Base64 of the first body arrives as %3D, because a form body must
        // escape it. The second text needs no padding.
        EXPECT_EQ(got[0].body, c.body);
    }
}

// Answers a real service never gives, and what each becomes: a failure for the methods that
// only "status" answers; the caller's to judge for the others; never cached unless it is a
// plain success.
TEST_F(RequestForm, ARefusalOrABrokenAnswerIsNeverCached) {
    // SetNickname succeeds only with "status":"ok", so {} fails even with HTTP 200. GetNewMusics
    // takes any JSON object, so the refusal with 401 reaches the success callback, but it is not
    // cached. A page, an array and an empty body are no objects and fail.
    struct Case {
        const char* type;
        int status;
        const char* body;
        bool succeeds; // reaches onSucess
        bool cached;
        const char* toast; // empty: none
    } cases[] = {
        {"SetNickname", 200, R"({"status":"ok"})", true, true, ""},
        {"SetNickname", 200, R"({"status":"error","message":"too long"})", false, false, "مشکلی پیش آمد."},
        {"SetNickname", 200, R"({})", false, false, "مشکلی پیش آمد."},
        {"SetNickname", 403, R"({"status":"error","message":"no"})", false, false, "مشکلی پیش آمد."},
        {"GetNewMusics", 200, R"({"onlineData":{"clips":[]}})", true, true, ""},
        {"GetNewMusics", 401, R"({"status":"error","message":"who"})", true, false, ""},
        {"GetNewMusics", 500, "<html>broken</html>", false, false, "مشکلی پیش آمد."},
        {"GetNewMusics", 200, "[1, 2]", false, false, "مشکلی پیش آمد."},
        {"GetNewMusics", 200, "", false, false, "مشکلی پیش آمد."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.status) + " " + c.body);
        LoopbackPeer peer(LoopbackPeer::Mode::Answer, c.body, c.status);
        NewRun(peer.Url(), false, "KEY-123");
        StoreToken("TOKEN-abc");
        ApiRequest request(c.type);
        request.Add("nickname", "x");
        const std::string key = request.ToString();
        // The key holds only type and nickname, so all SetNickname cases share one file. Without
        // this removal the entry of the first case would still be there when the refusals are
        // checked.
        std::filesystem::remove(Cache::PathOf(key));
        const Outcome out = Call(request, true, false, true, -1);
        EXPECT_EQ(out.succeeded, c.succeeds);
        EXPECT_EQ(out.failed, !c.succeeds);
        EXPECT_EQ(std::filesystem::exists(Cache::PathOf(key)), c.cached);
        // *c.toast is the first character, which is zero for an empty text, so such a case expects
        // no toast at all.
        EXPECT_EQ(toasts, *c.toast ? std::vector<std::string>{c.toast} : std::vector<std::string>{});
        // A failed call with an HTTP error carries the number in its text, such as 403. The 401
        // case is left out because it succeeded and has no error.
        if (c.status >= 400 && !c.succeeds) {
            EXPECT_NE(out.error.find(std::to_string(c.status)), std::string::npos) << out.error;
        }
    }
}

// A handler that finds its member missing fails the call after the answer was kept.
TEST_F(RequestForm, AHandlerThatThrowsEndsTheCallWithTheProblemToast) {
    LoopbackPeer peer(LoopbackPeer::Mode::Answer, R"({"status":"ok"})");
    NewRun(peer.Url(), false, "KEY-123");
    StoreToken("TOKEN-abc");
    std::string error;
    // The handler throws because the answer lacks "onlineData". The exception does not leave the
    // call: its text, with the member's name, goes to the error callback. The answer was cached
    // before the handler ran, so the entry exists in spite of the failure.
    ASSERT_TRUE(Run(OrgNetworkManager::IECallApi(
        NewSongsPage1(), [](const nlohmann::json& a) { ApiAnswer::Object(a, "onlineData"); },
        [&](const std::string& e) { error = e; }, true, false, true, 10)));
    EXPECT_NE(error.find("onlineData"), std::string::npos) << error;
    EXPECT_EQ(toasts, std::vector<std::string>{"مشکلی پیش آمد."});
    EXPECT_TRUE(std::filesystem::exists(Cache::PathOf(NewSongsPage1().ToString())));
}

TEST_F(RequestForm, AFreshCacheEntryThatCannotBeParsedFallsBackToTheService) {
    LoopbackPeer peer(LoopbackPeer::Mode::Answer, R"({"status":"ok","onlineData":{"clips":[]}})");
    NewRun(peer.Url(), false, "KEY-123");
    StoreToken("TOKEN-abc");
    const std::string key = NewSongsPage1().ToString();
    // The text breaks off in the middle of an array, as after an unfinished write.
    ASSERT_TRUE(files->WriteAll(Cache::PathOf(key), "{\"onlineData\": [trunc"));
    // IsExist() is true when an entry is absent or too old, so false means that it can be used.
    // This makes sure the request below comes from the failed parsing and not from age.
    ASSERT_FALSE(Cache::IsExist(key, 10)) << "the entry is fresh";
    const Outcome out = Call(NewSongsPage1(), true, false, true, 10);
    EXPECT_TRUE(out.succeeded);
    EXPECT_EQ(peer.Requests().size(), 1u);
    // The good answer has replaced the broken entry, so the next call can use the cache again.
    EXPECT_EQ(Cache::Get(key), R"({"status":"ok","onlineData":{"clips":[]}})");
}

TEST_F(RequestForm, ACallWithoutAServiceFailsAsOffline) {
    // With an empty address there is nothing to connect to, and the call ends with the same toast
    // as a lost network.
    NewRun("", false, "");
    const Outcome out = Call(ApiRequest("RemoteParams"), false, false, true, -1);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(toasts, std::vector<std::string>{"اینترنت در دسترس نیست."});
}

TEST_F(RequestForm, CacheFilesAreNamedByTheAsciiDigestOfTheKey) {
    NewRun("", false, "");
    const std::string folder = (dir / "cache").string();
    const auto a = Cache::PathOf(R"({"type":"GetSearchSongs", "searchText":"شب"})");
    const auto b = Cache::PathOf(R"({"type":"GetSearchSongs", "searchText":"ما"})");
    const auto c = Cache::PathOf(R"({"type":"GetSearchSongs", "searchText":"mA"})");
    EXPECT_EQ(a, b) << "two Persian letters each hash as ??";
    EXPECT_NE(a, c);
    const std::string name = a.filename().string();
    ASSERT_EQ(name.size(), 6u + 32u);
    EXPECT_EQ(name.substr(0, 6), "cache_");
    // The search starts at 6 to skip the prefix; the 32 digits after it must be upper-case hex.
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 6), std::string::npos);
    EXPECT_EQ(a.parent_path().string(), folder);

    Cache::Set("k", "first");
    Cache::Set("k", "second");
    EXPECT_EQ(Cache::Get("k"), "second");
    struct stat st {};
    ASSERT_EQ(stat(Cache::PathOf("k").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RequestForm, AnEntryIsFreshForItsTimeEitherWayOfTheClock) {
    NewRun("", false, "");
    // A missing entry counts as stale, so a caller needs no separate check for the file.
    EXPECT_TRUE(Cache::IsExist("absent", 10));
    Cache::Set("k", "{}");
    const auto path = Cache::PathOf("k");
    const auto now = std::filesystem::file_time_type::clock::now();
    struct Case {
        // A negative age puts the file's time in the future, as after the clock was set back. At
        // 11 seconds either way the entry is stale. The fresh case uses 8 and not 10, because a
        // little time passes between reading now and the check.
        int ageSeconds;
        bool stale;
    } cases[] = {{0, false}, {8, false}, {11, true}, {-11, true}};
    for (const Case& c : cases) {
        std::filesystem::last_write_time(path, now - std::chrono::seconds(c.ageSeconds));
        EXPECT_EQ(Cache::IsExist("k", 10), c.stale) << c.ageSeconds;
    }
}

TEST(CacheToFloat, ReadsASlashAsTheDecimalPoint) {
    // The slash is a decimal separator and no division: "1/25" gives 1.25, not 0.04. A comma makes
    // the whole text invalid; it is not read as 1 with the rest dropped.
    EXPECT_EQ(Cache::ToFloat("1/25"), 1.25f);
    EXPECT_EQ(Cache::ToFloat("0.5"), 0.5f);
    EXPECT_EQ(Cache::ToFloat("-3"), -3.0f);
    EXPECT_EQ(Cache::ToFloat("1,5"), std::nullopt);
    EXPECT_EQ(Cache::ToFloat(""), std::nullopt);
}

TEST(ApiAnswerReaders, TakeNumbersAsJsonOrEnUsTextAndNameWhatIsMissing) {
    const auto a = nlohmann::json::parse(R"({"id":"9007199254740993","n":12,"f":"0.25","g":1.5,
        "b":true,"t":"آهنگ","big":"3000000000","frac":2.5,"neg":"-4","bad":"1,5","nul":null})");
    // This is 2 to the 53rd plus 1, which a double cannot hold; read through a double it would end
    // in 992.
    EXPECT_EQ(ApiAnswer::Int64(a, "id"), 9007199254740993);
    EXPECT_EQ(ApiAnswer::Int(a, "n"), 12);
    EXPECT_EQ(ApiAnswer::Int(a, "neg"), -4);
    EXPECT_EQ(ApiAnswer::Float(a, "f"), 0.25f);
    EXPECT_EQ(ApiAnswer::Float(a, "g"), 1.5f);
    EXPECT_EQ(ApiAnswer::Text(a, "t"), "آهنگ");
    EXPECT_EQ(ApiAnswer::Text(a, "n"), "12");
    EXPECT_TRUE(ApiAnswer::Bool(a, "b"));
    // Each fails for its own reason: 3000000000 is above the int limit of 2147483647, 2.5 is not
    // whole, "1,5" and the Persian word are no numbers, and null is treated like an absent member.
    for (const char* broken : {"big", "frac", "bad", "t", "nul", "absent"})
        EXPECT_THROW(ApiAnswer::Int(a, broken), ApiAnswer::MemberError) << broken;
    // Bool takes only a JSON true or false; the number 12 is not converted.
    EXPECT_THROW(ApiAnswer::Bool(a, "n"), ApiAnswer::MemberError);
    EXPECT_THROW(ApiAnswer::Float(a, "bad"), ApiAnswer::MemberError);
    EXPECT_THROW(ApiAnswer::Object(a, "t"), ApiAnswer::MemberError);
    // EXPECT_THROW would not show the message, so the exception is caught by hand; ADD_FAILURE
    // covers the case that nothing is thrown.
    try {
        ApiAnswer::Text(a, "onlineData");
        ADD_FAILURE();
    } catch (const ApiAnswer::MemberError& e) {
        EXPECT_NE(std::string(e.what()).find("\"onlineData\""), std::string::npos);
    }
}

TEST(ProfilePars, ReadsTheProfileObjectAndRequiresItsId) {
    // The avatar is a JSON object written inside a string, so it has to be parsed a second time
    // before its data can be read.
    const auto full = nlohmann::json::parse(
        R"({"id":"42","nickname":"نوازنده","avatar":"{\"type\":0,\"data\":\"avatar_tar\"}",
        "level":3,"followers":0,"following":0,"score":20})");
    const navaz::Profile p = navaz::Profile::Pars(full);
    EXPECT_EQ(p.id, 42);
    EXPECT_EQ(p.nickname, "نوازنده");
    EXPECT_EQ(p.avatar.data, "avatar_tar");
    EXPECT_EQ(p.level, 3);
    EXPECT_THROW(navaz::Profile::Pars(nlohmann::json::parse(R"({"nickname":"x"})")), ApiAnswer::MemberError);
    EXPECT_THROW(navaz::Profile::Pars(nlohmann::json::parse(R"({"id":"x1"})")), ApiAnswer::MemberError);
    // Only the id is required; a missing level reads as 0.
    EXPECT_EQ(navaz::Profile::Pars(nlohmann::json::parse(R"({"id":"7"})")).level, 0);
}

TEST_F(RequestForm, TheServicesNowReadsAsLocalTime) {
    NewRun("", false, "");
    using navaz::DateTime;
    // With a zone in the text the time is brought to UTC and then moved by 3:30: 09:54:51Z becomes
    // 13:24:51, and 09:54:51+01:00 is 08:54:51 UTC and becomes 12:24:51. Without a zone it is
    // taken as local already. A fraction of a second is dropped. Month 13 or extra text such as "
    // UTC" gives no time at all.
    struct Case {
        const char* text;
        std::optional<DateTime> local; // the clock's zone is UTC+03:30
    } cases[] = {
        {"2026-12-23T09:54:51Z", DateTime::FromCivil(2026, 12, 23, 13, 24, 51)},
        {"2026-12-23T09:54:51.250Z", DateTime::FromCivil(2026, 12, 23, 13, 24, 51)},
        {"2026-12-23T09:54:51+01:00", DateTime::FromCivil(2026, 12, 23, 12, 24, 51)},
        {"2026-12-23T09:54:51", DateTime::FromCivil(2026, 12, 23, 9, 54, 51)},
        {"12/23/2026 9:54:51 AM", DateTime::FromCivil(2026, 12, 23, 9, 54, 51)},
        {"2026-13-23T09:54:51Z", std::nullopt},
        {"2026-12-23T09:54:51 UTC", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApiAnswer::ParseTime(c.text), c.local) << c.text;
}

} // namespace
