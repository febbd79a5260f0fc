// The store across versions and back ends: a store written by the previous version comes up to
// date at start (and the uploads a crash left claimed without a song are settled), one data folder
// serves one process, `admin migrate` moves a SQLite store to PostgreSQL with nothing lost, and
// `admin backup` copies the live stores that `admin restore` puts back.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#include "PostgresServer.h"
#include "Secrets.h"
#include "Service.h"
#include "ServiceProcess.h"

namespace servicetest {
namespace {

using nlohmann::json;

// The first version's tables, as stores made by it hold them.
const char* const firstSchema = R"SQL(
CREATE TABLE accounts(id INTEGER PRIMARY KEY AUTOINCREMENT, token_hash TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL, nickname_key TEXT NOT NULL, avatar TEXT NOT NULL, device_id TEXT NOT NULL,
  push_token TEXT, editor INTEGER NOT NULL DEFAULT 0, score INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE uploads(token TEXT PRIMARY KEY, bytes BLOB NOT NULL, size INTEGER NOT NULL,
  note_count INTEGER NOT NULL, clip_length REAL NOT NULL, created_at INTEGER NOT NULL, state INTEGER NOT NULL DEFAULT 0);
CREATE TABLE songs(id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER NOT NULL REFERENCES accounts(id),
  filename TEXT NOT NULL UNIQUE, title TEXT NOT NULL, title_key TEXT NOT NULL, category TEXT NOT NULL,
  meta TEXT NOT NULL, length REAL NOT NULL, note_count INTEGER NOT NULL, published_at INTEGER NOT NULL,
  rate_sum REAL NOT NULL DEFAULT 0, rate_count INTEGER NOT NULL DEFAULT 0, editor_choice INTEGER NOT NULL DEFAULT 0,
  choice_at INTEGER, removed INTEGER NOT NULL DEFAULT 0, removed_at INTEGER);
CREATE TABLE rates(account_id INTEGER NOT NULL REFERENCES accounts(id), clip_id INTEGER NOT NULL REFERENCES songs(id),
  rate REAL NOT NULL, rated_at INTEGER NOT NULL, PRIMARY KEY(account_id, clip_id)) WITHOUT ROWID;
CREATE TABLE games(id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER NOT NULL REFERENCES accounts(id),
  clip_id INTEGER NOT NULL, started_at INTEGER NOT NULL, state INTEGER NOT NULL DEFAULT 0, stars INTEGER,
  score_weight REAL, finished_at INTEGER);
)SQL";

// Runs a script of several statements, creating the file if it isn't there. The handle is closed
// on failure too, since sqlite3_open normally returns one even then.
bool Exec(const std::filesystem::path& path, const char* script) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, script, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Runs one statement on the SQLite file at `path` with `values` bound in order: the first column
// of its first row, 0 when it gives no row, -1 when it fails.
int64_t Sql(const std::filesystem::path& path, const std::string& sql,
            const std::vector<std::string>& values = {}) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    int64_t result = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        // Parameters count from 1. Everything is bound as text, and the column types turn digits
        // into numbers on insert. The explicit length keeps song bytes whole when they contain
        // zeros.
        for (size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(statement, int(i + 1), values[i].data(), int(values[i].size()),
                              SQLITE_TRANSIENT);
        // An INSERT ends with SQLITE_DONE and so gives 0, which is why the inserts below are
        // checked against 0. An error leaves the -1.
        int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) result = sqlite3_column_int64(statement, 0);
        if (step == SQLITE_DONE) result = 0;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// Builds an old store by hand, with one upload in each situation a crash or an earlier publish can
// leave, then starts the service on it and checks the outcome through both the API and the tables.
TEST(Store, AStoreOfTheFirstVersionIsBroughtUpToDateAndCrashLeftoversAreSettled) {
    TempDir dir;
    auto main = std::filesystem::path(service::Service::MainDatabase(dir.path.string()));
    auto dev = std::filesystem::path(service::Service::DevDatabase(dir.path.string()));
    // Both stores get the old tables, since the service opens a main and a development one in the
    // same folder.
    ASSERT_TRUE(Exec(main, firstSchema));
    ASSERT_TRUE(Exec(dev, firstSchema));
    // Clients send the token, while the table holds only its SHA-256, so the rows get the hash and
    // the calls below use the plain value.
    std::string token(64, 'a'), fanToken(64, 'b');
    std::string song = SongBytes(12, "old song", 3);
    // An hour ago is recent enough for the songs to belong in this week's list.
    auto hour = std::to_string(int64_t(std::time(nullptr)) - 3600);
    // Names an upload by one repeated letter, so each row below can be told by its letter.
    auto file = [](char c) { return std::string(32, c); };
    for (auto [who, hash] : {std::pair{"1", service::Secrets::Sha256Hex(token)},
                             std::pair{"2", service::Secrets::Sha256Hex(fanToken)}}) {
        ASSERT_EQ(
            Sql(main,
                "INSERT INTO accounts(id, token_hash, nickname, nickname_key, avatar, device_id, created_at) "
                "VALUES(?1, ?2, 'old', 'old', '{\"type\":0,\"data\":\"\"}', 'd', 1000)",
                {who, hash}),
            0);
    }
    // a: a published song; b: published a moment later, unrated; c: claimed by a publish the crash
    // cut short; d: published into the development store, whose song is there.
    for (char c : {'a', 'b', 'c', 'd'}) {
        // All four start in state 1, already claimed. What tells them apart is whether a song in
        // either store names the file.
        ASSERT_EQ(Sql(main,
                      "INSERT INTO uploads(token, bytes, size, note_count, clip_length, created_at, state) "
                      "VALUES(?1, ?2, ?3, 12, 3, ?4, 1)",
                      {file(c), song, std::to_string(song.size()), hour}),
                  0);
    }
    // Song 2 is one second newer than song 1: SQLite turns the bound text into a number for "?2 +
    // 1". Song 1 carries a sum of 1 from 1 rating, an average of 1. No song names file c.
    ASSERT_EQ(Sql(main,
                  "INSERT INTO songs(id, account_id, filename, title, title_key, category, meta, length, "
                  "note_count, "
                  "published_at, rate_sum, rate_count) VALUES(1, 1, ?1, 'rated', 'rated', 'none', '', 3, 12, "
                  "?2, 1, 1), "
                  "(2, 1, ?3, 'unrated', 'unrated', 'none', '', 3, 12, ?2 + 1, 0, 0)",
                  {file('a'), hour, file('b')}),
              0);
    // The single rating behind song 1's sum and count, given by the second account.
    ASSERT_EQ(
        Sql(main, "INSERT INTO rates(account_id, clip_id, rate, rated_at) VALUES(2, 1, 1.0, ?1)", {hour}), 0);
    // The development store has accounts of its own, and its song needs one to refer to.
    ASSERT_EQ(
        Sql(dev,
            "INSERT INTO accounts(id, token_hash, nickname, nickname_key, avatar, device_id, created_at) "
            "VALUES(1, ?1, 'dev', 'dev', '', 'd', 1000)",
            {service::Secrets::Sha256Hex(token)}),
        0);
    // The song for file d is only here, while its bytes are in the main store. Settling claims by
    // the main store's songs alone would wrongly drop d.
    ASSERT_EQ(
        Sql(dev,
            "INSERT INTO songs(account_id, filename, title, title_key, category, meta, length, note_count, "
            "published_at) VALUES(1, ?1, 'dev', 'dev', 'none', '', 3, 12, ?2)",
            {file('d'), hour}),
        0);

    // The rows must all be in place by now, because the upgrade and the settling happen as the
    // service starts.
    ServiceProcess service(dir.path);
    ASSERT_TRUE(service.Start());
    AppClient app(service.Port(), service.Key());
    // The old token still logs in as account 1, so the hashes came through the upgrade unchanged.
    EXPECT_EQ(app.Call({{"type", "Login"}}, token).json["accountId"], "1");
    json clips = app.Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, token)
                     .json["onlineData"]["clips"];
    // Two and not three: the development song must not appear in the main list. The newest comes
    // first, so index 1 is the older, rated song.
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[1]["avgRate"], "1");
    json week = app.Call({{"type", "BestMusicsOfWeek"}, {"page", "1"}, {"perPage", "200"}}, token)
                    .json["onlineData"]["clips"];
    // Here the rating decides the order, so the rated song leads although it is older.
    ASSERT_EQ(week.size(), 2u);
    EXPECT_EQ(week[0]["title"], "rated") << "the old account's rating was counted at the first sweep";
    EXPECT_EQ(app.Get("/files/" + file('a')).body, song);
    EXPECT_EQ(app.Get("/files/" + file('c')).status, 404);
    EXPECT_EQ(app.Get("/files/" + file('d')).status, 200) << "the development store has its song";
    EXPECT_EQ(Sql(main, "SELECT count(*) FROM uploads WHERE token = ?1", {file('c')}), 0)
        << "the claim without a song is gone";
    // No upload is back in the waiting state either: the three with songs are still claimed, and
    // the one without was deleted, not released.
    EXPECT_EQ(Sql(main, "SELECT count(*) FROM uploads WHERE state <> 1"), 0);

    // A game of an old song counts after the song's own length.
    Reply start = app.Call({{"type", "StartGame"}}, fanToken);
    ASSERT_EQ(start.json["onlineData"]["clips"].size(), 1u);
    // Finishes the clip that StartGame handed out, whichever of the two songs it was.
    EXPECT_EQ(app.Call({{"type", "GameFinishResult"},
                        {"clipId", start.json["onlineData"]["clips"][0]["clipId"]},
                        {"scoreWeight", "0"},
                        {"stars", "1"}},
                       fanToken)
                  .status,
              200);

    // The first service is still running. Both ask for port 0, so a clash of ports can't be the
    // reason for the failure; the shared folder is.
    ServiceProcess twin(dir.path);
    EXPECT_FALSE(twin.Start()) << "one data folder, one process";
}

// The connection string is quoted for the shell because it may contain spaces. Any status but 0,
// even from a command that couldn't run, reads as "refused".
std::string Migrate(const std::filesystem::path& dataDir, const std::string& conninfo) {
    std::string command = std::string(NAVAZ_SERVICE_BINARY) + " admin migrate --data " + dataDir.string() +
                          " --postgres '" + conninfo + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? "moved" : "refused";
}

// Records what the service answers from SQLite, migrates, and expects the same answers from
// PostgreSQL.
TEST(Store, AdminMigrateMovesASqliteStoreToPostgresWithNothingLost) {
    PostgresServer& postgres = PostgresServer::Shared();
    ASSERT_EQ(postgres.Problem(), "");
    // A new database, since the command refuses one whose tables already hold rows.
    std::string conninfo = postgres.NewDatabase();
    ASSERT_FALSE(conninfo.empty());
    TempDir dir, newDir;
    std::string author, fan, developer, song = SongBytes(20, "moved", 2);
    std::vector<std::string> files;
    // Joins the raw bodies of four lists, so comparing two results covers order and number
    // formatting as well as content.
    auto lists = [](AppClient& app, const std::string& token, const std::string& script) {
        std::string all;
        for (const char* list :
             {"GetNewMusics", "BestMusicsOfWeek", "GetEditorChoiceSongs", "GetBestWeekAuthors"}) {
            all += app.Call({{"type", list}, {"page", "1"}, {"perPage", "200"}}, token, script).body + "\n";
        }
        return all;
    };
    std::string before, beforeDev, profile;
    {
        // The inner block ends this service at its closing brace, and the migration needs the
        // folder free.
        ServiceProcess service(dir.path);
        ASSERT_TRUE(service.Start());
        AppClient app(service.Port(), service.Key());
        // The order matters: author becomes account 1 and fan account 2, the ids checked further
        // down.
        author = app.Register("author");
        fan = app.Register("fan");
        // Registered through the development script, so it is numbered in that store and takes no
        // id from the main one.
        developer = app.Register("developer", "api-dev.php");
        for (const char* title : {"one", "two"}) {
            Reply upload = app.Upload(song);
            files.push_back(upload.body);
            ASSERT_EQ(app.Call({{"type", "PublishSong"},
                                {"filename", upload.body},
                                {"title", title},
                                {"length", "2"}},
                               author)
                          .status,
                      200);
        }
        // Uploads go through one address for both stores; the script used to publish decides where
        // the song lands.
        Reply upload = app.Upload(song);
        files.push_back(upload.body);
        ASSERT_EQ(
            app.Call({{"type", "PublishSong"}, {"filename", upload.body}, {"title", "dev"}, {"length", "2"}},
                     developer, "api-dev.php")
                .status,
            200);
        json clips = app.Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, fan)
                         .json["onlineData"]["clips"];
        // A rating of 0.5 is a fraction that must come through the move with its value and its
        // printed form intact.
        ASSERT_EQ(
            app.Call({{"type", "SetMusicRate"}, {"clipId", clips[0]["clipId"]}, {"rateScore", "0.5"}}, fan)
                .status,
            200);
        // Plays a game to its end, so the store also holds a finished game when it is moved.
        Reply start = app.Call({{"type", "StartGame"}}, fan);
        ASSERT_EQ(app.Call({{"type", "GameFinishResult"},
                            {"clipId", start.json["onlineData"]["clips"][0]["clipId"]},
                            {"scoreWeight", "0.5"},
                            {"stars", "2"}},
                           fan)
                      .status,
                  200);
        // Taken after the last write, or the comparison after the move would differ for reasons of
        // its own.
        before = lists(app, fan, "api.php");
        beforeDev = lists(app, developer, "api-dev.php");
        profile = app.Call({{"type", "GetProfile"}, {"accountId", "2"}}, fan).body;
        EXPECT_EQ(Migrate(dir.path, conninfo), "refused") << "not while a service uses the folder";
    }
    // The same command that was just refused now succeeds, as the service has stopped.
    ASSERT_EQ(Migrate(dir.path, conninfo), "moved");
    EXPECT_EQ(Migrate(dir.path, conninfo), "refused") << "the schemas hold rows now";

    // Starts on an empty folder, so whatever it serves can only come from PostgreSQL.
    ServiceProcess moved(newDir.path);
    moved.UsePostgres(conninfo);
    ASSERT_TRUE(moved.Start());
    AppClient app(moved.Port(), moved.Key());
    // The fan's old token still works and still means account 2, so ids and token hashes were both
    // kept.
    EXPECT_EQ(app.Call({{"type", "Login"}}, fan).json["accountId"], "2");
    EXPECT_EQ(lists(app, fan, "api.php"), before);
    EXPECT_EQ(lists(app, developer, "api-dev.php"), beforeDev);
    EXPECT_EQ(app.Call({{"type", "GetProfile"}, {"accountId", "2"}}, fan).body, profile);
    // Compares the bytes of all three songs, the development one included.
    for (const std::string& file : files)
        EXPECT_EQ(app.Get("/files/" + file).body, song) << file;
    // Copying rows with their ids doesn't by itself advance a database's counter. Without that
    // step a new account could be given an id already in use; with two main accounts copied, the
    // next must be 3.
    std::string newcomer = app.Register("newcomer");
    EXPECT_EQ(app.Call({{"type", "Login"}}, newcomer).json["accountId"], "3")
        << "numbering goes on after the copied rows";
}

// Runs an admin command on a data folder: its exit code and what it printed.
std::pair<int, std::string> Admin(const std::string& command, const std::filesystem::path& folder,
                                  const std::filesystem::path& dataDir) {
    // Both paths are quoted for the shell, and stderr joins stdout so that error messages end up
    // in the returned text.
    const std::string line = std::string(NAVAZ_SERVICE_BINARY) + " admin " + command + " '" +
                             folder.string() + "' --data '" + dataDir.string() + "' 2>&1";
    std::string out;
    FILE* pipe = ::popen(line.c_str(), "r");
    char buffer[4096];
    // Reads to the end before pclose, so a command with much output can't block on a full pipe. A
    // failed popen skips the loop.
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pipe ? ::pclose(pipe) : -1;
    // A command ended by a signal gives -1, and so does a failed popen, so neither can pass for an
    // exit code of 0 or 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Counts the clips with this exact title on the first page of 200, so it suits only small stores.
int64_t Titles(const AppClient& app, const std::string& token, const std::string& title) {
    json clips = app.Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, token)
                     .json["onlineData"]["clips"];
    int64_t n = 0;
    for (const json& clip : clips)
        n += clip["title"] == title;
    return n;
}

// Takes a backup while songs are being published, checks which of them it may contain, then
// changes the store and restores it to see the later changes vanish.
TEST(Store, AdminBackupCopiesTheLiveStoresAndRestoreBringsThemBack) {
    TempDir dir, backups;
    const std::string song = SongBytes(8, "kept", 2);
    std::string first, second;
    // Written by the publishing thread and read by this one, hence atomic.
    std::atomic<int> published{0};
    {
        ServiceProcess service(dir.path);
        ASSERT_TRUE(service.Start());
        AppClient app(service.Port(), service.Key());
        first = app.Register("first");
        // True only for a 200, so the writer loop below also ends at its first failed publish.
        auto publish = [&](const std::string& title) {
            Reply upload = app.Upload(song);
            return app.Call({{"type", "PublishSong"},
                             {"filename", upload.body},
                             {"title", title},
                             {"length", "2"}},
                            first)
                       .status == 200;
        };
        // Finished before the backup begins, so the copy must contain it.
        ASSERT_TRUE(publish("before"));
        // Songs go on being published while the backup is taken: it is one moment of the store.
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            while (!stop && publish("during"))
                ++published;
        });
        // Waits for three songs, so the backup surely runs while the store is being written to.
        while (published < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Songs counted by now were already confirmed by the service, so the copy must have at
        // least these.
        const int atStart = published;
        auto [code, out] = Admin("backup", backups / "one", dir.path);
        // Read as soon as the command returns. A song can be stored before its reply raises the
        // counter, so the copy may hold one more: with 3 at the start and 10 here, 3 to 11 are
        // right.
        const int atEnd = published;
        // The thread is joined before any ASSERT. A failing ASSERT returns from the test, and
        // destroying a thread that is still joinable ends the whole program.
        stop = true;
        writer.join();
        ASSERT_EQ(code, 0) << out;
        EXPECT_NE(out.find("navaz.sqlite"), std::string::npos) << out;
        EXPECT_NE(out.find("navaz-dev.sqlite"), std::string::npos) << out;
        const auto copy = backups / "one" / "navaz.sqlite";
        // Checked before Sql opens the copy, because a SQLite connection can create such side
        // files itself.
        EXPECT_FALSE(std::filesystem::exists(copy.string() + "-wal")) << "a backup is one file";
        const int64_t during = Sql(copy, "SELECT count(*) FROM songs WHERE title = 'during'");
        EXPECT_GE(during, atStart);
        EXPECT_LE(during, atEnd + 1) << "at most the publish in flight when it ended";
        EXPECT_EQ(Sql(copy, "SELECT count(*) FROM songs WHERE title = 'before'"), 1);
        // The copy holds account data, so other users of the machine must not be able to read it.
        EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::others_read,
                  std::filesystem::perms::none);

        // The same target again. The message is checked along with the code, so another failure
        // with code 1 doesn't pass for this refusal.
        auto again = Admin("backup", backups / "one", dir.path);
        EXPECT_EQ(again.first, 1) << "a backup is never written over";
        EXPECT_NE(again.second.find("exists"), std::string::npos) << again.second;
        auto busy = Admin("restore", backups / "one", dir.path);
        EXPECT_EQ(busy.first, 1) << "no restore under a running service";
        EXPECT_NE(busy.second.find("stop it first"), std::string::npos) << busy.second;

        // This account and song are newer than the backup; their absence later proves that the
        // restore replaced the store and didn't merge into it.
        second = app.Register("second");
        ASSERT_TRUE(publish("after"));
    }
    // A damaged backup changes nothing.
    std::filesystem::create_directories(backups / "bad");
    // The text begins much like a real SQLite file, so a look at the first few letters isn't
    // enough to reject it. The temporary stream closes at the end of the statement, so the file is
    // complete before the command reads it.
    std::ofstream(backups / "bad" / "navaz.sqlite") << "SQLite format 3 but not really";
    EXPECT_EQ(Admin("restore", backups / "bad", dir.path).first, 1);

    // Restores over the folder's existing stores, now that the service in the inner block has
    // stopped.
    auto [code, out] = Admin("restore", backups / "one", dir.path);
    ASSERT_EQ(code, 0) << out;
    ServiceProcess restored(dir.path);
    ASSERT_TRUE(restored.Start());
    AppClient app(restored.Port(), restored.Key());
    // This account was made before the backup, so its token must work again.
    EXPECT_EQ(app.Call({{"type", "Login"}}, first).status, 200);
    EXPECT_NE(app.Call({{"type", "Login"}}, second).status, 200)
        << "the account made after the backup is gone";
    // Exactly one shows the song came back without being doubled.
    EXPECT_EQ(Titles(app, first, "before"), 1);
    EXPECT_EQ(Titles(app, first, "after"), 0);
}

} // namespace
} // namespace servicetest
