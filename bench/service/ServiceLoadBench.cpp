// Load on a real navaz-service over loopback, measured with wrk beside nginx serving a static file
// of a song's size on the same loopback in the same run: every list method (page 1, 200 rows) and
// files/ downloads, at 8 and 64 keep-alive connections, on SQLite and on PostgreSQL, over a
// community of 10,000 songs. Each run is one wrk of a few seconds; the counters give requests per
// second, p50 and p99 and the service's memory, and a table of them all closes the output.
// nginx-setup (beside this file) installs nginx-light and wrk when they are missing.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "PostgresServer.h"
#include "Secrets.h"
#include "Service.h"
#include "ServiceProcess.h"
#include "SqliteStorage.h"

namespace {

using servicetest::AppClient;
using servicetest::Members;
using servicetest::ServiceProcess;
using servicetest::TempDir;

// Accounts are numbered from 1 with authors first, so ids 1 to 100 publish and ids 101 to 400
// rate. The id arithmetic in BuildCommunity rests on that split, and so does the account that owns
// the login token, id 101.
constexpr int songCount = 10000;
constexpr int authorCount = 100;
constexpr int listenerCount = 300;
// Goes to wrk's -d option as it stands. main registers 38 runs, so wrk alone takes about two and a
// half minutes in a full pass.
const char* const runLength = "4s";

// Finds the line of /proc/PID/status that starts with the field and reads the number after it. The
// field includes its colon: for "VmRSS:" the offset skips six characters and the tab, and atol
// skips the padding and stops before "kB". Gives -1 when the process is gone or has no such line.
long StatusKiB(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
    }
    return -1;
}

// Form-encodes just the three Base64 characters that have a meaning in a form body: a bare plus,
// for one, would be decoded as a space. Other characters pass unchanged, so this fits Base64 text
// and not arbitrary strings.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '+')
            out += "%2B";
        else if (c == '/')
            out += "%2F";
        else if (c == '=')
            out += "%3D";
        else
            out += c;
    }
    return out;
}

// Reports a failed statement on stderr and returns false, leaving it to the caller whether to go
// on. The message is allocated by SQLite, so sqlite3_free has to release it; freeing null does
// nothing.
bool Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    std::fprintf(stderr, "bench: %s\n", message ? message : "sqlite failed");
    sqlite3_free(message);
    return false;
}

// Writes the community straight into a new store, in one transaction: 100 authors, 300 listeners
// old enough for their ratings to count, 10,000 songs published over the last six days, a few
// ratings on most of them, every twentieth an editors' choice, and finished games for the authors'
// activity. Returns the tokens of the first listener and the files to download.
bool BuildCommunity(const std::string& dataDir, std::string& token, std::vector<std::string>& files,
                    std::string& song) {
    std::string error;
    {
        // Opening it through the storage makes the schema as the service would.
        auto storage = service::SqliteStorage::Open(service::Service::MainDatabase(dataDir), 1, error);
        if (!storage) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            return false;
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(service::Service::MainDatabase(dataDir).c_str(), &db) != SQLITE_OK) return false;
    // SQLite doesn't let this setting change inside a transaction, so it comes before BEGIN. It
    // gives up durability on a power cut for speed, which costs nothing for a store that is built
    // anew each time.
    Exec(db, "PRAGMA synchronous=OFF");
    if (!Exec(db, "BEGIN")) return false;
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        return statement;
    };
    int64_t now = int64_t(std::time(nullptr));
    // ?3 is bound once and fills both nickname and nickname_key. The songs statement further down
    // reuses its parameters the same way, for title and title_key and for the rate and rank
    // columns.
    sqlite3_stmt* account =
        prepare("INSERT INTO accounts(id, token_hash, nickname, nickname_key, avatar, device_id, "
                "created_at) VALUES(?1, ?2, ?3, ?3, '{\"type\":0,\"data\":\"avatar_1\"}', 'd', ?4)");
    token = std::string(64, 'f');
    // Only account 101 gets the hash of a real token, the one handed back to the caller. The
    // others get texts such as "hash7", which no SHA-256 hex digest can equal, so nobody can log
    // in as them.
    for (int a = 1; a <= authorCount + listenerCount; ++a) {
        std::string hash =
            a == authorCount + 1 ? service::Secrets::Sha256Hex(token) : "hash" + std::to_string(a);
        std::string name = (a <= authorCount ? "نوازنده " : "شنونده ") + std::to_string(a);
        sqlite3_bind_int64(account, 1, a);
        sqlite3_bind_text(account, 2, hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(account, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(account, 4, now - 30 * 86400);
        sqlite3_step(account);
        sqlite3_reset(account);
    }
    // One song's bytes serve all 10,000 uploads, and their length also sets the size of the file
    // nginx serves. The 120 notes and 60 seconds are repeated as literals in the uploads and songs
    // statements, so they must change together.
    song = servicetest::SongBytes(120, "", 60);
    sqlite3_stmt* upload =
        prepare("INSERT INTO uploads(token, bytes, size, note_count, clip_length, created_at, state) "
                "VALUES(?1, ?2, ?3, 120, 60, ?4, 1)");
    sqlite3_stmt* insert = prepare(
        "INSERT INTO songs(id, account_id, filename, title, title_key, category, meta, length, note_count, "
        "published_at, rate_sum, rate_count, editor_choice, choice_at, play_length, rank_sum, rank_count) "
        "VALUES(?1, ?2, ?3, ?4, ?4, 'none', '{meta1}', 60, 120, ?5, ?6, ?7, ?8, ?9, 60, ?6, ?7)");
    sqlite3_stmt* rate =
        prepare("INSERT INTO rates(account_id, clip_id, rate, rated_at, counted) VALUES(?1, ?2, ?3, ?4, 1)");
    // A fixed seed gives the same number of raters and the same ratings on each run, so figures
    // from different runs compare. Only the timestamps move with the clock.
    std::mt19937 random(20261224);
    for (int i = 1; i <= songCount; ++i) {
        char file[33];
        // 32 hex digits and the terminator fill the 33 bytes exactly: song 100 becomes 29 zeros
        // and then "064". The name is the upload's token and the song's filename, which ties the
        // two rows together.
        std::snprintf(file, sizeof file, "%032x", i);
        // Spreads the songs evenly, about 52 seconds apart, in id order: song 1 is nearly six days
        // old and song 10,000 is published now. The product reaches about 5.2 billion, so it must
        // be computed in 64 bits before the division.
        int64_t published = now - 6 * 86400 + int64_t(i) * 6 * 86400 / songCount;
        sqlite3_bind_text(upload, 1, file, -1, SQLITE_TRANSIENT);
        // SQLITE_STATIC makes SQLite read the bytes in place instead of copying them for each row.
        // The song must therefore stay unchanged until the statement is finalized.
        sqlite3_bind_blob(upload, 2, song.data(), int(song.size()), SQLITE_STATIC);
        sqlite3_bind_int64(upload, 3, int64_t(song.size()));
        sqlite3_bind_int64(upload, 4, published);
        sqlite3_step(upload);
        sqlite3_reset(upload);
        // Keeps 100 of the 10,000 names for the download runs, evenly spread over the ids.
        if (i % 100 == 0) files.push_back(file);
        int raters = int(random() % 6);
        double sum = 0;
        for (int r = 0; r < raters; ++r) {
            // The generator is unsigned, so the cast must come before the subtraction or small
            // draws would wrap. Draws 0 to 20 become -8 to 12 and then about -0.67 to 1.0, so
            // ratings lean positive: a draw of 8 gives 0 and a draw of 20 gives 1.
            double value = double(int(random() % 21) - 8) / 12.0;
            value = std::clamp(value, -1.0, 1.0);
            sum += value;
            // Picks a different listener for each rating of a song: at most five raters step by
            // 13, which stays below 300 and can't come round to the same one. Song 1 is rated by
            // accounts 108, 121, 134 and so on, and the factor 7 moves the starting point from
            // song to song.
            sqlite3_bind_int64(rate, 1, authorCount + 1 + (i * 7 + r * 13) % listenerCount);
            sqlite3_bind_int64(rate, 2, i);
            sqlite3_bind_double(rate, 3, value);
            sqlite3_bind_int64(rate, 4, published + 600);
            sqlite3_step(rate);
            sqlite3_reset(rate);
        }
        std::string title = "آهنگ شماره " + std::to_string(i);
        sqlite3_bind_int64(insert, 1, i);
        // Deals the songs out in turn, so each author ends up with exactly 100: song 1 goes to
        // author 2 and song 100 to author 1.
        sqlite3_bind_int64(insert, 2, 1 + i % authorCount);
        sqlite3_bind_text(insert, 3, file, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, published);
        // The sum and the count come from the very ratings inserted above, so the song's totals
        // agree with its rows in rates.
        sqlite3_bind_double(insert, 6, sum);
        sqlite3_bind_int64(insert, 7, raters);
        sqlite3_bind_int64(insert, 8, i % 20 == 0 ? 1 : 0);
        // Bindings survive sqlite3_reset, so the null has to be bound explicitly; otherwise the
        // time of the last chosen song would carry over to the ones after it.
        if (i % 20 == 0)
            sqlite3_bind_int64(insert, 9, published + 60);
        else
            sqlite3_bind_null(insert, 9);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    // One finished game per account, all on song 1, begun two hours ago and ended one hour ago.
    // Stars cycle from 0 to 3 with the id.
    Exec(db, "INSERT INTO games(account_id, clip_id, started_at, state, stars, score_weight, finished_at) "
             "SELECT id, 1, strftime('%s','now') - 7200, 1, id % 4, 0.5, strftime('%s','now') - 3600 FROM "
             "accounts");
    // Statements must be finalized before the close: sqlite3_close refuses with SQLITE_BUSY while
    // any remain, and the connection would stay open.
    for (sqlite3_stmt* statement : {account, upload, insert, rate})
        sqlite3_finalize(statement);
    bool ok = Exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

// What one row of the table measures. The name is also the key of the wrk script and part of the
// key of each result, so it must be unique.
struct Target {
    std::string name;
    Members members; // empty: files/
};

// Bench, main and Table each call this and meet only through the names, so it must return the same
// list every time.
std::vector<Target> Targets() {
    Members page{{"page", "1"}, {"perPage", "200"}};
    // Puts the type first, then the method's own members, then the paging: GetProfileMusics sends
    // type, accountId=7, page=1, perPage=200.
    auto list = [&](const char* type, Members extra = {}) {
        Members members{{"type", type}};
        members.insert(members.end(), extra.begin(), extra.end());
        members.insert(members.end(), page.begin(), page.end());
        return Target{type, members};
    };
    return {list("GetNewMusics"),
            list("BestMusicsOfDay"),
            list("BestMusicsOfWeek"),
            list("BestMusicsOfMonth"),
            list("GetEditorChoiceSongs"),
            list("GetSearchSongs", {{"searchText", "نوازنده 7"}}),
            list("GetProfileMusics", {{"accountId", "7"}}),
            list("GetBestWeekAuthors"),
            Target{"files/", {}}};
}

// The default value stands for a run that did not happen. Table relies on this, because looking up
// a missing key creates such an entry.
struct Result {
    double requestsPerSecond = 0;
    double p50Ms = 0, p99Ms = 0;
    long failures = 0;
    bool ran = false;
};

// Brings wrk's changing units to one scale: 850us becomes 0.85, 1.2s becomes 1200 and 2m, in
// minutes, becomes 120000. A value in ms falls through unchanged.
double Milliseconds(const std::string& value, const std::string& unit) {
    double number = std::atof(value.c_str());
    if (unit == "us") return number / 1000;
    if (unit == "s") return number * 1000;
    if (unit == "m") return number * 60000;
    return number;
}

// One wrk run of `script` against `port`, its numbers read from wrk's report.
Result Wrk(int port, int connections, const std::string& script) {
    Result result;
    // wrk refuses to start with fewer connections than threads. Both loads use eight threads, with
    // one connection each at 8 and eight each at 64.
    int threads = std::min(connections, 8);
    // The address holds only the root path; the script decides what is really requested. Stderr is
    // joined to the report so that wrk's own complaints reach the message printed at the end.
    std::string command = "wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
                          runLength + " --latency -s " + script +
                          " http://127.0.0.1:" + std::to_string(port) + "/ 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::string output;
    char buffer[4096];
    // Reads to the end of the output before pclose, so wrk can't block on a full pipe while this
    // side waits for it to exit.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    result.ran = pclose(pipe) == 0;
    std::smatch match;
    if (std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        result.requestsPerSecond = std::atof(match[1].str().c_str());
    // Anchored to the start of a line so that it finds the row of the latency distribution that
    // --latency adds, and not a percentage inside the thread statistics.
    if (std::regex_search(output, match, std::regex(R"(\n\s+50%\s+([0-9.]+)(us|ms|s|m)\b)")))
        result.p50Ms = Milliseconds(match[1], match[2]);
    if (std::regex_search(output, match, std::regex(R"(\n\s+99%\s+([0-9.]+)(us|ms|s|m)\b)")))
        result.p99Ms = Milliseconds(match[1], match[2]);
    // wrk prints this line and the socket errors only when there are some, so no match leaves the
    // count at 0.
    if (std::regex_search(output, match, std::regex(R"(Non-2xx or 3xx responses:\s+([0-9]+))")))
        result.failures += std::atol(match[1].str().c_str());
    // Adds failed connects and timeouts to the failures. The read and write counts are matched but
    // not added.
    if (std::regex_search(
            output, match,
            std::regex(R"(Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+))")))
        result.failures += std::atol(match[1].str().c_str()) + std::atol(match[4].str().c_str());
    if (!result.ran || result.requestsPerSecond == 0)
        std::fprintf(stderr, "bench: wrk said:\n%s\n", output.c_str());
    return result;
}

// The benchmark's world: the community on both back ends, nginx beside them, and the wrk scripts.
struct Bench {
    TempDir dir{"bench-service"};
    TempDir nginxDir{"bench-nginx"};
    std::unique_ptr<ServiceProcess> sqlite, postgres;
    pid_t nginx = -1;
    int nginxPort = 0;
    std::map<std::string, std::string> scripts; // target name → Lua file
    std::map<std::string, Result> results;      // "target|connections|backend"
    // Empty when everything is ready. The constructor stops at the first step that fails and
    // leaves the later members unset, so callers must look here before using the services.
    std::string problem;

    Bench() {
        std::string token, song;
        std::vector<std::string> files;
        std::string sqliteDir = (dir.path / "sqlite").string();
        std::filesystem::create_directories(sqliteDir);
        if (!BuildCommunity(sqliteDir, token, files, song)) {
            problem = "cannot build the community";
            return;
        }
        // PostgreSQL gets the same community through admin migrate.
        auto& server = servicetest::PostgresServer::Shared();
        std::string conninfo = server.Problem().empty() ? server.NewDatabase() : "";
        if (conninfo.empty()) {
            problem = "no PostgreSQL: " + server.Problem();
            return;
        }
        // Runs before either service starts, so both back ends begin with the same rows and the
        // same login token. The quotes keep the connection string a single argument for the shell.
        std::string migrate = std::string(NAVAZ_SERVICE_BINARY) + " admin migrate --data " + sqliteDir +
                              " --postgres '" + conninfo + "' > /dev/null";
        if (std::system(migrate.c_str()) != 0) {
            problem = "admin migrate failed";
            return;
        }
        // Both services get the same API key, which lets one script per target drive either of
        // them.
        sqlite = std::make_unique<ServiceProcess>(sqliteDir, "bench-key-0123456789", 0);
        postgres = std::make_unique<ServiceProcess>(dir.path / "postgres-data", "bench-key-0123456789", 0);
        postgres->UsePostgres(conninfo);
        if (!sqlite->Start() || !postgres->Start()) {
            problem = "navaz-service did not start";
            return;
        }
        for (const Target& target : Targets()) {
            // Files are numbered 0.lua, 1.lua and so on by the scripts registered so far, because
            // a target name such as "files/" can't be a file name.
            std::string path = (dir.path / (std::to_string(scripts.size()) + ".lua")).string();
            std::ofstream lua(path);
            if (target.members.empty()) {
                lua << "local paths = {";
                for (const std::string& file : files)
                    lua << "\"/files/" << file << "\",";
                // Lua arrays start at 1, hence the + 1 after the modulo: with 100 paths the
                // requests go 2, 3, up to 100, then 1. Each wrk thread has its own Lua state and
                // so its own counter, and all of them walk the list in the same order.
                lua << "}\nlocal i = 0\nrequest = function()\n  i = i + 1\n"
                       "  return wrk.format(\"GET\", paths[i % #paths + 1])\nend\n";
            } else {
                Members members = target.members;
                members.emplace_back("apikey", sqlite->Key());
                members.emplace_back("logintoken", token);
                // No request function here, so wrk builds the request once and repeats it: every
                // request of a list run is identical. The members are written as a text form,
                // Base64-encoded and then escaped for the form body.
                lua << "wrk.method = \"POST\"\nwrk.path = \"/api.php\"\n"
                    << "wrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n"
                    << "wrk.body = \"inputParams=" << Escape(AppClient::Base64(AppClient::TextForm(members)))
                    << "\"\n";
            }
            scripts[target.name] = path;
        }
        std::string nginxScript = (dir.path / "nginx.lua").string();
        std::ofstream(nginxScript) << "wrk.path = \"/song.dat\"\n";
        scripts["nginx"] = nginxScript;
        nginxPort = servicetest::FreeLoopbackPort();
        // nginx's workers drop to an unprivileged user, who must be able to reach the file.
        std::filesystem::permissions(nginxDir.path, std::filesystem::perms(0755));
        std::string setup = std::string(NAVAZ_SOURCE_DIR) + "/bench/service/nginx-setup " +
                            (nginxDir.path / "nginx").string() + " " + std::to_string(nginxPort) + " " +
                            std::to_string(song.size());
        if (std::system(setup.c_str()) != 0) {
            problem = "nginx-setup failed";
            return;
        }
        std::ifstream pidFile(nginxDir.path / "nginx" / "nginx.pid");
        // The process is started by the setup script, so its id is known only from this file.
        pidFile >> nginx;
        if (AppClient(nginxPort, "").Get("/song.dat").status != 200) {
            problem =
                "nginx does not serve its file; see " + (nginxDir.path / "nginx" / "error.log").string();
            return;
        }
        // Every file read once, so files/ is measured from the service's cache as it runs.
        AppClient app(sqlite->Port(), sqlite->Key());
        for (const std::string& file : files)
            app.Get("/files/" + file);
    }

    ~Bench() {
        // The test matters because kill gives other values a wider meaning: -1, the value before
        // nginx has started, would signal every process it may, and 0 the whole process group.
        if (nginx > 0) {
            // SIGQUIT asks nginx to finish its requests and leave. Signal 0 only probes whether
            // the process exists, and the wait ends after about five seconds at most. Members are
            // destroyed after this body, so nginx has that time to go before its directory object
            // does.
            kill(nginx, SIGQUIT);
            for (int i = 0; i < 50 && kill(nginx, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Built on the first call and shared by all runs, so the community is made once. A failed
    // set-up is kept too: each later run is skipped with the same message.
    static Bench& Get() {
        static Bench bench;
        return bench;
    }
};

void Run(benchmark::State& state, const std::string& target, const std::string& backend, int connections) {
    Bench& bench = Bench::Get();
    if (!bench.problem.empty()) {
        state.SkipWithError(bench.problem.c_str());
        return;
    }
    // For nginx this picks the PostgreSQL service, but neither the port nor the memory figures
    // below use it then.
    ServiceProcess* service = backend == "sqlite" ? bench.sqlite.get() : bench.postgres.get();
    int port = backend == "nginx" ? bench.nginxPort : service->Port();
    for (auto _ : state) {
        Result result = Wrk(port, connections, bench.scripts[backend == "nginx" ? "nginx" : target]);
        // Stored under the key that Table puts together again. A repeated run overwrites the
        // earlier result.
        bench.results[target + "|" + std::to_string(connections) + "|" + backend] = result;
        state.counters["req_per_s"] = result.requestsPerSecond;
        state.counters["p50_ms"] = result.p50Ms;
        state.counters["p99_ms"] = result.p99Ms;
        state.counters["failures"] = double(result.failures);
        if (backend != "nginx") {
            state.counters["rss_MiB"] = double(StatusKiB(service->Pid(), "VmRSS:")) / 1024;
            // The peak counts from the start of the process, so it includes what earlier runs and
            // the warm-up needed and can't fall from one run to the next.
            state.counters["peak_rss_MiB"] = double(StatusKiB(service->Pid(), "VmHWM:")) / 1024;
        }
    }
}

std::string Cell(const Result& result) {
    if (!result.ran) return "—";
    char text[96];
    std::snprintf(text, sizeof text, "%.0f req/s, p99 %.2f ms%s", result.requestsPerSecond, result.p99Ms,
                  result.failures ? " (errors!)" : "");
    return text;
}

// Combinations left out by a benchmark filter, or skipped because the set-up failed, appear as
// dashes.
void Table() {
    Bench& bench = Bench::Get();
    std::printf("\n| Run | Connections | SQLite | PostgreSQL | nginx (static file) | SQLite / nginx | "
                "PostgreSQL / nginx |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const Target& target : Targets()) {
        for (int connections : {8, 64}) {
            auto key = [&](const std::string& backend) {
                return target.name + "|" + std::to_string(connections) + "|" + backend;
            };
            const Result& sqlite = bench.results[key("sqlite")];
            const Result& postgres = bench.results[key("postgres")];
            // Every row is compared with the same static file at the same number of connections,
            // list methods included, though the nginx cell itself is filled only in the files/
            // row. The references stay valid while later lookups insert, because a std::map
            // doesn't move its entries.
            const Result& nginx = bench.results["files/|" + std::to_string(connections) + "|nginx"];
            bool file = target.name == "files/";
            // A service at 30,000 requests a second beside nginx at 60,000 shows 0.50. Without an
            // nginx figure the ratio is 0.00 rather than a division by zero.
            auto ratio = [&](const Result& r) {
                char text[16];
                std::snprintf(text, sizeof text, "%.2f",
                              nginx.requestsPerSecond > 0 ? r.requestsPerSecond / nginx.requestsPerSecond
                                                          : 0);
                return std::string(text);
            };
            std::printf("| %s | %d | %s | %s | %s | %s | %s |\n", target.name.c_str(), connections,
                        Cell(sqlite).c_str(), Cell(postgres).c_str(), file ? Cell(nginx).c_str() : "",
                        ratio(sqlite).c_str(), ratio(postgres).c_str());
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    for (const Target& target : Targets()) {
        for (const char* backend : {"sqlite", "postgres"}) {
            for (int connections : {8, 64}) {
                std::string name =
                    target.name + "/" + backend + "/connections:" + std::to_string(connections);
                // The lambda must capture by value: it runs after these loops have ended, when the
                // target list is gone. One iteration is one whole wrk run, and real time is used
                // because the work happens in other processes, which this one's CPU time would not
                // show.
                benchmark::RegisterBenchmark(
                    name.c_str(),
                    [=](benchmark::State& state) { Run(state, target.name, backend, connections); })
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond)
                    ->UseRealTime();
            }
        }
    }
    for (int connections : {8, 64}) {
        std::string name = "files/nginx/connections:" + std::to_string(connections);
        benchmark::RegisterBenchmark(
            name.c_str(), [=](benchmark::State& state) { Run(state, "files/", "nginx", connections); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Comes after all the runs, since it only reads the results they stored.
    Table();
    benchmark::Shutdown();
    return 0;
}
