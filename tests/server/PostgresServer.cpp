/*
 * Runs a private PostgreSQL cluster by forking the server's own command-line tools, and hands out
 * databases on it through libpq. The first call of Shared finds the tools, creates the cluster and
 * starts it; if a step fails, the reason stays in problem, and later callers get that text instead
 * of another try. Configure asks for the server only for the two postgres back ends, so a run
 * without them starts no cluster. Databases are not dropped one by one: they last as long as the
 * cluster.
 */
#include "PostgresServer.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace servicetest {

namespace {

std::string NewestBinDir() {
    std::vector<std::string> found;
    std::error_code ec;
    // With the error code passed in, a missing folder gives an empty loop instead of an exception,
    // and the caller gets an empty string.
    for (auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        // A version folder without initdb, such as one holding only client tools, can't create a
        // cluster and is passed over.
        if (std::filesystem::exists(entry.path() / "bin" / "initdb"))
            found.push_back((entry.path() / "bin").string());
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.back();
}

} // namespace

PostgresServer& PostgresServer::Shared() {
    // Built on the first call, even when threads race for it, and destroyed at program exit, which
    // is when the server is stopped.
    static PostgresServer server;
    return server;
}

bool PostgresServer::RunTool(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> command;
    // The double dash ends runuser's own options, so flags such as -D reach the tool.
    if (asPostgres) command = {"/usr/sbin/runuser", "-u", "postgres", "--"};
    command.push_back(binDir + "/" + tool);
    command.insert(command.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The postgres user may not be able to enter the test's own working folder.
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        // initdb talks a lot on standard output; errors still reach standard error.
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& a : command)
            argv.push_back(a.data());
        // execv finds the end of the arguments by this null pointer. The other pointers lead into
        // command, which must stay unchanged until the call.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and static destructors
        // copied from the test program, which belong to the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PostgresServer::PostgresServer() {
    binDir = NewestBinDir();
    if (binDir.empty()) {
        problem = "PostgreSQL is not installed (Debian package postgresql)";
        return;
    }
    asPostgres = geteuid() == 0;
    if (asPostgres) {
        passwd* user = getpwnam("postgres");
        // initdb will run as postgres and must be able to write in a folder that root created.
        if (!user || chown(dir.path.c_str(), user->pw_uid, user->pw_gid) != 0) {
            problem = "cannot hand the cluster folder to the postgres user";
            return;
        }
    }
    std::string data = (dir.path / "data").string();
    // Trust authentication lets NewDatabase connect without a password. Skipping the sync to disk
    // is fine because the cluster need not survive a crash.
    if (!RunTool("initdb",
                 {"-D", data, "-U", "postgres", "--auth=trust", "-E", "UTF8", "--no-locale", "--no-sync"})) {
        problem = "initdb failed";
        return;
    }
    // A port found free can be taken by a parallel test before the server binds it: try again.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        port = FreeLoopbackPort();
        // The socket goes into the cluster's own folder, so the default socket folder need not
        // exist or be writable.
        std::string serverOptions = "-p " + std::to_string(port) + " -k " + dir.path.string() +
                                    " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200";
        // The -w flag waits up to 60 seconds for the server to be ready, so started means that
        // clients can connect.
        started = RunTool("pg_ctl", {"-D", data, "-w", "-t", "60", "-s", "-l", (dir.path / "log").string(),
                                     "-o", serverOptions, "start"});
    }
    if (!started) problem = "PostgreSQL did not start; see " + (dir.path / "log").string();
}

PostgresServer::~PostgresServer() {
    // Immediate mode skips the final checkpoint, as the data is not needed again. This body runs
    // before the members are destroyed, so the server stops while its folder is still there.
    if (started) RunTool("pg_ctl", {"-D", (dir.path / "data").string(), "-s", "-m", "immediate", "stop"});
}

std::string PostgresServer::Configure(ServiceProcess& service, const std::string& backend,
                                      ServiceProcess* second) {
    // Any other name, such as "sqlite", leaves the service as it is and counts as success.
    if (backend != "postgres" && backend != "postgres-pair") return {};
    PostgresServer& server = Shared();
    if (!server.Problem().empty()) return server.Problem();
    std::string conninfo = server.NewDatabase();
    if (conninfo.empty()) return "cannot create a PostgreSQL database";
    service.UsePostgres(conninfo);
    if (backend == "postgres-pair") {
        if (!second) return "two instances need a second service";
        second->UsePostgres(conninfo);
    }
    return {};
}

std::string PostgresServer::TestName(std::string backend) {
    // GoogleTest refuses a dash in a parameter's name, so "postgres-pair" becomes "postgres_pair".
    for (char& c : backend) {
        if (c == '-') c = '_';
    }
    return backend;
}

std::string PostgresServer::NewDatabase() {
    if (!started) return {};
    std::string base = "host=127.0.0.1 port=" + std::to_string(port) + " user=postgres connect_timeout=10";
    PGconn* admin = PQconnectdb((base + " dbname=postgres").c_str());
    if (PQstatus(admin) != CONNECTION_OK) {
        // libpq allocates the connection object even when connecting fails, so it has to be
        // released on this path too.
        PQfinish(admin);
        return {};
    }
    // The counter goes up before the attempt, so the names run navaz_test_1, navaz_test_2 and so
    // on, and a failed number is not used again.
    std::string name = "navaz_test_" + std::to_string(++databases);
    PGresult* created = PQexec(admin, ("CREATE DATABASE " + name).c_str());
    bool ok = PQresultStatus(created) == PGRES_COMMAND_OK;
    PQclear(created);
    PQfinish(admin);
    return ok ? base + " dbname=" + name : std::string();
}

} // namespace servicetest
