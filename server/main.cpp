/*
 * Starts the service or carries out one admin command, depending on the parsed options. An admin
 * command runs to its end in RunAdmin and its result is the exit code. Otherwise main prepares the
 * process (descriptor limit, signal mask), opens and binds the server, and stays in Run until it
 * stops. A helper thread waits for the stop signals and shares the server and a done flag with
 * main, which joins it before either goes away.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Backup.h"
#include "Migration.h"
#include "Options.h"
#include "Service.h"

namespace {

// Exit codes: 0 when done, 1 when the work itself failed, 2 when the command was given wrongly or
// by the wrong user.
int RunAdmin(const service::Options& options) {
    // Files that root makes in a folder the service owns (journals, a restored store) would lock
    // the service out of its own data.
    struct stat folder {};
    // Matters only when no PostgreSQL is configured and the data lives in the folder. If stat
    // fails, for instance because the folder does not exist yet, the command goes on.
    if (options.service.postgres.empty() && ::geteuid() == 0 &&
        ::stat(options.service.dataDir.c_str(), &folder) == 0 && folder.st_uid != 0) {
        std::fprintf(stderr,
                     "navaz-service: %s belongs to another user; run admin commands as that user "
                     "(for example sudo -u navaz-service navaz-service admin ...)\n",
                     options.service.dataDir.c_str());
        return 2;
    }
    if (options.adminCommand == "backup" || options.adminCommand == "restore") {
        std::string report, error;
        const bool done =
            options.adminCommand == "backup"
                ? service::Backup::Save(options.service.dataDir, options.adminFolder, report, error)
                : service::Backup::Restore(options.service.dataDir, options.adminFolder, report, error);
        // Printed before the result is tested, so a failed run still shows what was reported up to
        // then.
        std::fputs(report.c_str(), stdout);
        if (!done) {
            std::fprintf(stderr, "navaz-service: cannot %s: %s\n", options.adminCommand.c_str(),
                         error.c_str());
            return 1;
        }
        return 0;
    }
    if (options.adminCommand == "migrate") {
        std::string report, error;
        bool moved =
            service::Migration::Run(options.service.dataDir, options.service.postgres, report, error);
        std::fputs(report.c_str(), stdout);
        if (!moved) {
            std::fprintf(stderr, "navaz-service: cannot migrate: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    int64_t accountId = 0;
    const std::string& text = options.adminAccount;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), accountId);
    // from_chars stops at the first character that does not fit, so "12x" parses as 12 and only
    // the end test refuses it. Empty text and numbers beyond 64 bits come back as an error code.
    if (ec != std::errc() || end != text.data() + text.size() || accountId < 1) {
        std::fprintf(stderr, "navaz-service: ACCOUNT_ID must be a positive whole number\n");
        return 2;
    }
    std::string error;
    auto storage = service::Service::OpenStorage(options.service, options.dev, 1, error);
    if (!storage) {
        std::fprintf(stderr, "navaz-service: cannot open the database: %s\n", error.c_str());
        return 1;
    }
    // Any other command that gets this far takes the editor right away, so a new admin command
    // needs its own branch above.
    bool editor = options.adminCommand == "make-editor";
    auto changed = storage->SetEditor(accountId, editor);
    if (!changed.Ok()) {
        std::fprintf(stderr, "navaz-service: %s\n", changed.Error().message.c_str());
        return 1;
    }
    if (!*changed) {
        std::fprintf(stderr, "navaz-service: no account %lld\n", static_cast<long long>(accountId));
        return 1;
    }
    std::printf("account %lld is %s\n", static_cast<long long>(accountId),
                editor ? "an editor" : "no editor");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = service::Options::Parse(args, error);
    // Parse also returns nothing for a version or help request and names it in error; these two
    // are answers, not mistakes, and exit with 0.
    if (!options && error == "version") {
        std::printf("navaz-service %s\n", NAVAZ_VERSION);
        return 0;
    }
    if (!options) {
        if (error == "help") {
            std::fputs(service::Options::Usage(), stdout);
            return 0;
        }
        // The synopsis only: the whole text is for --help.
        const std::string usage = service::Options::Usage();
        // The + 1 keeps the newline that ends the synopsis. Without an empty line in the text,
        // npos + 1 wraps to 0 and no usage is printed.
        std::fprintf(stderr, "navaz-service: %s\n%s", error.c_str(),
                     usage.substr(0, usage.find("\n\n") + 1).c_str());
        return 2;
    }
    // Databases and their journals are for the owner only.
    ::umask(077);
    // Placed after umask so that files made by admin commands are private too, and before the
    // signal mask so that Ctrl+C still ends them.
    if (options->admin) return RunAdmin(*options);

    // Every connection is a descriptor: take all the operating system allows this process.
    rlimit files{};
    // Raising the soft limit up to the hard one needs no privilege. If it fails, the service runs
    // on with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // Signals are taken by one thread that stops the server; handlers may not call into it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Must come before any thread starts, because threads inherit the mask. A thread without it
    // could take the signal by its default action and end the process at once. A signal sent
    // during startup stays pending until the stopper picks it up.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with EPIPE instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    auto server = service::Service::Open(options->service, error);
    if (!server) {
        std::fprintf(stderr, "navaz-service: %s\n", error.c_str());
        return 1;
    }
    int port = server->Bind();
    if (port < 0) return 1;
    const std::string& host = options->service.host;
    // A colon means an IPv6 address, which needs brackets in a URL: ::1 with port 8080 prints as
    // [::1]:8080.
    bool v6 = host.find(':') != std::string::npos;
    std::printf("navaz-service listening on %s://%s%s%s:%d%s\n",
                options->service.tlsCert.empty() ? "http" : "https", v6 ? "[" : "", host.c_str(),
                v6 ? "]" : "", port, options->service.basePath.c_str());
    // Output to a pipe or file is buffered in blocks, so without this the line could stay unseen
    // while the server runs.
    std::fflush(stdout);

    std::atomic<bool> done{false};
    std::thread stopper([&server, &done, signals] {
        // Waits in short steps so it also ends when the server stopped for another reason.
        timespec step{0, 200 * 1000 * 1000};
        while (!done) {
            // Gives the signal's number, or -1 when the 200 ms pass, and then done is looked at
            // again.
            if (sigtimedwait(&signals, nullptr, &step) > 0) {
                server->Stop();
                return;
            }
        }
    });
    bool ran = server->Run();
    // Set before the join: if Run ended without a signal, the stopper would otherwise loop forever
    // and join would hang.
    done = true;
    stopper.join();
    return ran ? 0 : 1;
}
