// The online client against a real navaz-service on a free loopback port: the account, the
// cache, failures the player sees, and a song's way up and back down.
#include <sys/stat.h>

#include <cstdlib>
#include <regex>

#include "LoopbackPeer.h"
#include "OnlineFixture.h"
#include "online/ApiAnswer.h"
#include "online/Cache.h"
#include "persistence/SaveKeys.h"
#include "recording/RecordClip.h"

using navaz::ApiAnswer;
using navaz::ApiRequest;
using navaz::Cache;
using navaz::OrgNetworkManager;

namespace {

// A run is one NewRun on the fixture's folder. The save file outlives the run, so a second run in
// the same test finds the token of the first and logs in instead of registering.
struct OnlineService : OnlineFixture {
    void SetUp() override {
        OnlineFixture::SetUp();
        StartService();
    }

    // The start-up login of a run of the app, to its end.
    void StartUp() {
        // Registration alone already turns isLogin() true, while the account id arrives only with
        // the login's answer. Waiting for both keeps a test from going on between the two
        // requests.
        NewRun(ServiceUrl(), true);
        ASSERT_TRUE(
            StepUntil([] { return OrgNetworkManager::isLogin() && OrgNetworkManager::accountId() != 0; }));
    }

    // The cache file's path comes from the request's text, so a test can rebuild this request to
    // find the file its call left behind.
    static ApiRequest NewSongsPage1() {
        ApiRequest r("GetNewMusics");
        r.Add("page", 1).Add("perPage", 200);
        return r;
    }

    std::string Token() const { return navaz::SaveSystem::GetString(navaz::SaveKeys::loginToken, "NONE"); }

    // Neither the token nor the key in a log line, nor the token in any file but the save file.
    bool NoSecretLeaked() const {
        // Needs a run that already has its token; before that the search would be for the word
        // "NONE".
        const std::string text = logText.str();
        if (text.find(Token()) != std::string::npos || text.find(service->Key()) != std::string::npos)
            return false;
        // Walks everything below the test's folder, the cache files included. The save file is
        // passed over because it is where the token belongs.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path)) {
            if (!entry.is_regular_file() || entry.path() == navaz::SaveSystem::SavePath()) continue;
            if (entry.path().string().find("/service/") != std::string::npos) continue; // the service's own
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses around the first iterator keep the line from being read as a
            // function declaration. The file is read as raw bytes, so a token inside a binary file
            // is found too.
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.find(Token()) != std::string::npos) {
                // The caller sees only false, so the file is named here.
                ADD_FAILURE() << "the token is in " << entry.path();
                return false;
            }
        }
        return true;
    }

    // Makes the account an editor with the service's own admin command.
    void MakeEditor(int64_t account) {
        // The single quotes keep a path with spaces as one shell word. Only standard output is
        // thrown away, so an error of the command still shows in the test's output.
        const std::string command = std::string("'") + NAVAZ_SERVICE_BINARY + "' admin make-editor " +
                                    std::to_string(account) + " --data '" + service->DataDir().string() +
                                    "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Uploads a song of the app's own codec and publishes it; its file name.
    std::string Publish(const std::string& title, float length, const std::string& bytes) {
        // Two steps in order: the upload hands back the file name the service chose, and the
        // publishing call attaches title and length to that name. EXPECT is used throughout
        // because ASSERT cannot stand in a function that returns a value.
        std::string fileName, error;
        EXPECT_TRUE(Run(OrgNetworkManager::IEUploader(
            std::vector<uint8_t>(bytes.begin(), bytes.end()), [&](const std::string& t) { fileName = t; },
            [&](const std::string& e) { error = e; })));
        EXPECT_TRUE(std::regex_match(fileName, std::regex("[0-9a-f]{32}"))) << fileName << " " << error;
        bool published = false;
        OrgNetworkManager::PublishSong(
            fileName, title, "none", "{meta1}", length, [&](const nlohmann::json&) { published = true; },
            [&](const std::string& e) { error = e; });
        // PublishSong gives nothing to run to its end, so frames are stepped until one of its two
        // callbacks has fired. Watching the error as well lets a refusal end the wait with its
        // text.
        EXPECT_TRUE(StepUntil([&] { return published || !error.empty(); }));
        EXPECT_TRUE(published) << error;
        return fileName;
    }
};

TEST_F(OnlineService, TheFirstCallRegistersAndTheNextStartLogsInWithTheToken) {
    NewRun(ServiceUrl());
    // No token is stored yet, so the call registers first and then sends the list request.
    const Outcome out = Call(NewSongsPage1());
    ASSERT_TRUE(out.succeeded) << out.error;
    EXPECT_TRUE(ApiAnswer::Array(ApiAnswer::Object(out.answer, "onlineData"), "clips").empty());
    // Registration counts as a login, so no "Login" went between: the account id comes later.
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_TRUE(OrgNetworkManager::isLogin());
    EXPECT_EQ(OrgNetworkManager::accountId(), 0);
    const std::string token = Token();
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << token;
    EXPECT_EQ(Events(), std::vector<std::string>{"Register:Success"});

    // The token lives in the owner-only save file, and nowhere else.
    struct stat st {};
    ASSERT_EQ(stat(navaz::SaveSystem::SavePath().c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; 0600 is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(NoSecretLeaked());

    // The new run finds the stored token and sends just a login, which makes 2 + 1 = 3 requests in
    // all.
    StartUp();
    EXPECT_EQ(Requests().size(), 3u) << "one login, no second registration";
    EXPECT_EQ(Token(), token);
    EXPECT_FALSE(OrgNetworkManager::m());
    EXPECT_EQ(Events().back(), "Login:Success");
    // The service's clock, in local time (the fixture's zone is +03:30).
    const int64_t expected = clock.LocalUnixSeconds();
    // The 5 seconds leave room for the time between the service's answer and this reading.
    EXPECT_NEAR(double(OrgNetworkManager::serverOnlineTimeNow().ToUnixSeconds()), double(expected), 5.0);
    EXPECT_TRUE(NoSecretLeaked());
}

TEST_F(OnlineService, AFreshInstallRegistersThenLogsInAtStartUpAndTheServerClockRunsOn) {
    StartUp();
    const auto lines = Requests();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "POST /api.php 200");
    EXPECT_EQ(lines[1], "POST /api.php 200");
    EXPECT_EQ(Events(), (std::vector<std::string>{"Register:Success", "Login:Success"}));
    EXPECT_GT(OrgNetworkManager::accountId(), 0);

    // Every frame's unscaled time moves the server clock, whatever the phone's clock does.
    const navaz::DateTime before = OrgNetworkManager::serverOnlineTimeNow();
    // The phone's clock goes back a day while 200 frames add about 5 seconds, 0.025 each. A server
    // time taken from the phone's clock would be off by about 86400 seconds, far outside the
    // tolerance of 1.
    clock.Advance(-86400);
    for (int i = 0; i < 200; ++i)
        world->Step();
    EXPECT_NEAR(double(OrgNetworkManager::serverOnlineTimeNow() - before), 5.0, 1.0);
}

TEST_F(OnlineService, ALoginWithATokenTheServiceDoesNotKnowIsNotFound) {
    NewRun(ServiceUrl());
    // 64 hex digits, the same form as a real token, but no account of the service has it.
    const std::string stranger(64, 'a');
    navaz::SaveSystem::SetString(navaz::SaveKeys::loginToken, stranger);
    ASSERT_TRUE(navaz::SaveSystem::Save());
    // Run() being true says only that the login came to its end; whether it worked is asked
    // separately below.
    ASSERT_TRUE(Run(OrgNetworkManager::IELogin(true)));
    EXPECT_FALSE(OrgNetworkManager::isLogin());
    EXPECT_EQ(toasts, std::vector<std::string>{"اکانت شما موجود نیست"});
    EXPECT_EQ(Events(), std::vector<std::string>{"Login:NotFound"});
    EXPECT_EQ(Token(), stranger) << "the token stays";
    EXPECT_FALSE(std::filesystem::exists(Cache::PathOf(ApiRequest("Login").ToString())))
        << "a refusal is not kept";
}

TEST_F(OnlineService, AnEditorLearnsItAtTheNextLogin) {
    StartUp();
    EXPECT_FALSE(OrgNetworkManager::m());
    // The command needs the account's id, which is known only after the first login. The change is
    // made in the service alone, so it takes the answer of another login to reach the app.
    MakeEditor(OrgNetworkManager::accountId());
    StartUp();
    EXPECT_TRUE(OrgNetworkManager::m());
}

TEST_F(OnlineService, AListPageComesFromTheCacheForTenSecondsThenFromTheService) {
    StartUp();
    // The start-up has made requests of its own, so the test counts from here.
    const size_t before = Requests().size();
    // The last argument is how many seconds a cached answer stays fresh. The first call finds no
    // entry, asks the service and leaves its answer in the cache.
    const Outcome first = Call(NewSongsPage1(), true, true, true, 10);
    ASSERT_TRUE(first.succeeded) << first.error;
    EXPECT_EQ(Requests().size(), before + 1);

    const Outcome second = Call(NewSongsPage1(), true, true, true, 10);
    ASSERT_TRUE(second.succeeded);
    EXPECT_EQ(second.answer, first.answer);
    EXPECT_EQ(Requests().size(), before + 1) << "answered from the cache file";

    const auto path = Cache::PathOf(NewSongsPage1().ToString());
    // Setting the file's time 11 seconds back puts it just past the limit of 10 without the test
    // having to sleep.
    const auto aged = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(11);
    std::filesystem::last_write_time(path, aged);
    const Outcome third = Call(NewSongsPage1(), true, true, true, 10);
    ASSERT_TRUE(third.succeeded);
    EXPECT_EQ(Requests().size(), before + 2);
    // The answer from the service replaces the old entry and so starts a new ten seconds; without
    // that, later calls would all go to the service.
    EXPECT_GT(std::filesystem::last_write_time(path), aged) << "rewritten";
}

TEST_F(OnlineService, WithTheServiceStoppedThePlayerIsToldTheInternetIsOut) {
    StartUp();
    service->Kill();
    const Outcome call = Call(ApiRequest("RemoteParams"));
    EXPECT_TRUE(call.failed);
    EXPECT_FALSE(call.error.empty());
    EXPECT_EQ(toasts, std::vector<std::string>{"اینترنت در دسترس نیست."});
    EXPECT_TRUE(OrgNetworkManager::isLogin()) << "a login stays for the run";

    // A fresh install without network: the start-up login says so and nobody is logged in.
    std::filesystem::remove(navaz::SaveSystem::SavePath());
    NewRun(ServiceUrl(), true);
    // Events pile up over both runs: Register:Success and Login:Success from the first, then the
    // two failures. The failed RemoteParams call adds none.
    ASSERT_TRUE(StepUntil([&] { return Events().size() >= 4; }));
    EXPECT_FALSE(OrgNetworkManager::isLogin());
    // NewRun starts with an empty toast list, so this one toast belongs to the second run,
    // although both registration and login fail in it.
    EXPECT_EQ(toasts, std::vector<std::string>{"اینترنت در دسترس نیست."})
        << "the login's own call shows none";
    const auto events = Events();
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"Register:Error", "Login:Faild"}));
}

// Refusals of the methods that only "status" answers fail with the problem toast, and none is
// kept; a plain success is.
TEST_F(OnlineService, ARefusedCallFailsAndIsNotCached) {
    StartUp();
    struct Case {
        ApiRequest request;
        const char* status;
    };
    // The account is no editor and no song was published. The 403 cases name clip 1, which does
    // not exist either, so the missing right is reported before the missing clip.
    std::vector<Case> cases;
    cases.push_back({ApiRequest("RemoveSong").Add("clipId", 999999), "404"});
    cases.push_back({ApiRequest("SetEditorChoiceSong").Add("clipId", 1), "403"});
    cases.push_back({ApiRequest("ChangeSongTitle").Add("clipId", 1).Add("title", "x"), "403"});
    cases.push_back({ApiRequest("SetMusicRate").Add("clipId", 999999).Add("rateScore", "0.5"), "404"});
    // The file name has the right form, 32 hex digits, but nothing was uploaded under it.
    cases.push_back({ApiRequest("PublishSong")
                         .Add("filename", std::string(32, '0'))
                         .Add("title", "t")
                         .Add("category", "none")
                         .Add("meta", "{meta1}")
                         .Add("length", "1"),
                     "404"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.ToString());
        // All cases share one run, so the toast of the case before has to go first.
        toasts.clear();
        const Outcome out = Call(c.request);
        EXPECT_TRUE(out.failed);
        EXPECT_FALSE(out.succeeded);
        // rfind with position 0 matches only at the start, so the error text must begin with the
        // HTTP status.
        EXPECT_EQ(out.error.rfind(c.status, 0), 0u) << out.error;
        EXPECT_EQ(toasts, std::vector<std::string>{"مشکلی پیش آمد."});
        EXPECT_FALSE(std::filesystem::exists(Cache::PathOf(c.request.ToString())));
    }
    const Outcome ok = Call(ApiRequest("RemoteParams"));
    EXPECT_TRUE(ok.succeeded);
    EXPECT_TRUE(std::filesystem::exists(Cache::PathOf(ApiRequest("RemoteParams").ToString())));
}

TEST_F(OnlineService, ASongGoesUpAndComesBackByteForByte) {
    StartUp();
    // The Persian title travels twice, inside the song's bytes and as a member of the publishing
    // request. 12.5 has an exact binary form, so the length can be compared with EXPECT_EQ after
    // its way through text.
    const std::string bytes = servicetest::SongBytes(12, "شب یلدا", 12.5f);
    const std::string fileName = Publish("شب یلدا", 12.5f, bytes);

    const Outcome list = Call(NewSongsPage1());
    ASSERT_TRUE(list.succeeded);
    const auto& clips = ApiAnswer::Array(ApiAnswer::Object(list.answer, "onlineData"), "clips");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(ApiAnswer::Text(clips[0], "title"), "شب یلدا");
    EXPECT_EQ(ApiAnswer::Text(clips[0], "filename"), fileName);
    EXPECT_EQ(ApiAnswer::Float(clips[0], "length"), 12.5f);
    EXPECT_EQ(ApiAnswer::Int64(clips[0], "accountId"), OrgNetworkManager::accountId());

    std::vector<uint8_t> downloaded;
    ASSERT_TRUE(Run(OrgNetworkManager::IEDownloader(
        fileName, [&](const std::vector<uint8_t>& b) { downloaded = b; }, {})));
    EXPECT_EQ(std::string(downloaded.begin(), downloaded.end()), bytes);
    EXPECT_EQ(navaz::RecordClip::Parse(downloaded).name, "شب یلدا");

    // This second way of downloading leaves its result in a shared object instead of calling back.
    // Its bytes are optional and stay empty on failure, so they are checked before they are read.
    auto data = std::make_shared<navaz::DownloadFile>();
    ASSERT_TRUE(Run(OrgNetworkManager::IFileDownloader(fileName, data)));
    ASSERT_TRUE(data->bytes);
    EXPECT_EQ(*data->bytes, downloaded);

    // The same upload a second time is refused.
    std::string error;
    bool published = false;
    OrgNetworkManager::PublishSong(
        fileName, "again", "none", "{meta1}", 1, [&](const nlohmann::json&) { published = true; },
        [&](const std::string& e) { error = e; });
    ASSERT_TRUE(StepUntil([&] { return published || !error.empty(); }));
    EXPECT_FALSE(published);

    // One copy is kept so that begin() and end() in the lambda belong to the same vector.
    const auto events = Events();
    auto count = [&](const char* name) { return std::count(events.begin(), events.end(), name); };
    EXPECT_EQ(count("PublishSong:Success"), 1);
    EXPECT_EQ(count("PublishSong:Faild"), 1);
    EXPECT_EQ(count("FileDownload:Starting"), 2);
    EXPECT_EQ(count("FileDownload:Success"), 2);
    EXPECT_TRUE(NoSecretLeaked());
}

// IEDownloader does not judge the HTTP status: the body of an error page reaches the success
// callback and counts as FileDownload:Success. Only parsing the bytes shows that they are no song,
// so a caller must be ready for ParseError.
TEST_F(OnlineService, AMissingFileArrivesAsBytesThatAreNoSong) {
    StartUp();
    std::vector<uint8_t> page;
    std::string error;
    ASSERT_TRUE(Run(OrgNetworkManager::IEDownloader(
        std::string(32, 'f'), [&](const std::vector<uint8_t>& b) { page = b; },
        [&](const std::string& e) { error = e; })));
    EXPECT_TRUE(error.empty());
    ASSERT_FALSE(page.empty());
    EXPECT_THROW(navaz::RecordClip::Parse(page), navaz::RecordClip::ParseError);
    EXPECT_EQ(Events().back(), "FileDownload:Success");

    // A name that tries to leave "files/" stays one (missing) name.
    ASSERT_TRUE(Run(
        OrgNetworkManager::IEDownloader("../api.php", [&](const std::vector<uint8_t>& b) { page = b; }, {})));
    const std::string last = Requests().back();
    EXPECT_EQ(last.rfind("GET /files/", 0), 0u) << last;
    // The request line ends with the status; the space in " 200" makes the comparison cover that
    // whole field.
    EXPECT_NE(last.substr(last.size() - 4), " 200") << last;

    service->Kill();
    auto data = std::make_shared<navaz::DownloadFile>();
    // One byte is put in beforehand so that the check below proves a failed download clears the
    // old content instead of leaving it.
    data->bytes = std::vector<uint8_t>{1};
    ASSERT_TRUE(Run(OrgNetworkManager::IFileDownloader(std::string(32, 'f'), data)));
    EXPECT_FALSE(data->bytes);
    EXPECT_EQ(Events().back(), "FileDownload:Error");
}

TEST_F(OnlineService, APushTokenWaitsForTheAccount) {
    NewRun(ServiceUrl());
    // No account exists yet. The token is held back, and the frames below give a wrongly sent
    // request time to show up.
    OrgNetworkManager::SetFirebaseToken("push-token-1");
    for (int i = 0; i < 20; ++i)
        world->Step();
    EXPECT_TRUE(Requests().empty()) << "refused before registration, so not sent";
    ASSERT_TRUE(Run(OrgNetworkManager::IELogin(true)));
    // The push token goes out in a call of its own that IELogin need not wait for, so the third
    // request may come after Run() has returned.
    ASSERT_TRUE(StepUntil([&] { return service->RequestLines().size() >= 3; }));
    for (const std::string& line : Requests())
        EXPECT_EQ(line, "POST /api.php 200");
    EXPECT_EQ(Requests().size(), 3u) << "Register, SetFirebaseToken, Login";
}

TEST_F(OnlineService, AServiceThatNeverAnswersTimesOut) {
    // This peer takes the connection and then says nothing, so only the client's own time limit
    // can end the call.
    LoopbackPeer silent(LoopbackPeer::Mode::Silent);
    NewRun(silent.Url());
    network->apiTimeout = 0.5;
    // With a stored token the call needs no registration, which keeps it to the single connection
    // counted below.
    navaz::SaveSystem::SetString(navaz::SaveKeys::loginToken, "TOKEN-abc");
    const Outcome out = Call(ApiRequest("RemoteParams"), true, false, true, -1);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(silent.Accepted(), 1);
    // A timeout looks the same to the player as having no network.
    EXPECT_EQ(toasts, std::vector<std::string>{"اینترنت در دسترس نیست."});
}

} // namespace
