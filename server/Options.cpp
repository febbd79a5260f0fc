/*
 * Turns the command line, the environment and an optional key file into one Options value, or into
 * an error text. Later sources overwrite earlier ones: built-in defaults, then environment
 * variables, then flags, then the key file's contents. Flags are handled one by one in a single
 * loop, while plain words are collected and read as an admin command only after it, so flags may
 * stand before, between or after them. Checks that need several settings at once also wait until
 * the loop is done.
 */
#include "Options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace service {

namespace {

// An empty variable counts as unset. With XDG_DATA_HOME=/srv/x the folder is /srv/x/navaz/service;
// with neither variable set it is a relative path, so it depends on the directory the program was
// started in.
std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/navaz/service";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/navaz/service";
    return "navaz-service-data";
}

// Splits at the last colon, because an IPv6 address has colons of its own: "[::1]:8080" gives the
// host "[::1]", whose brackets are then dropped, and the port 8080. The outputs may already be
// written when this returns false, so a caller must not use them then.
bool ParseListen(const std::string& text, std::string& host, int& port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string digits = text.substr(colon + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The end check refuses trailing characters: "80x" parses as 80 but stops before the x.
    // "70000" fits an int and falls to the range check, and an empty port fails in from_chars
    // itself.
    return ec == std::errc() && end == digits.data() + digits.size() && port >= 0 && port <= 65535 &&
           !host.empty();
}

// The key is the file's first line; a file that others may read or anyone but its owner may
// change is refused, since the key would then not be the operator's secret.
bool ReadKeyFile(const std::string& path, std::string& key, std::string& error) {
    // The type and mode are taken from the open descriptor, not from the path, so they describe
    // the very file that is read below even if the path is replaced meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The errno text is added only when open failed; for a directory or a device errno would
        // tell nothing about the reason.
        error =
            "cannot read the API key file " + path + (fd < 0 ? std::string(": ") + std::strerror(errno) : "");
        if (fd >= 0) ::close(fd);
        return false;
    }
    // The mask is octal 0027: any access for others, or write access for the group. Mode 0640
    // passes, since 0640 & 0027 is 0, while 0644 leaves the bit 0004 and is refused.
    if (st.st_mode & (S_IRWXO | S_IWGRP)) {
        ::close(fd);
        error = "the API key file " + path + " may be read or changed by others; make it mode 0600";
        return false;
    }
    char buffer[4097];
    // Takes 4096 bytes at most. The string below is built with the count n, so the buffer needs no
    // terminator.
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n < 0) {
        error = "cannot read the API key file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text(buffer, size_t(n));
    // Without a newline find gives npos, and substr then keeps the whole text.
    text = text.substr(0, text.find('\n'));
    // Trims what editors leave at the end of a line: "abc\r\n" has become "abc\r" and ends as
    // "abc". Only the end is trimmed, so a space before or inside the key still fails the check
    // below.
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c != 0x7f; });
    if (text.empty() || !printable) {
        error = "the API key file " + path + " holds no key (one line of printable characters, no spaces)";
        return false;
    }
    // The only write to the output, so after any failure the caller's key is as it was.
    key = std::move(text);
    return true;
}

} // namespace

// One string literal joined from adjacent pieces, so the caller frees nothing. It is kept in step
// with Parse by hand: a new flag has to be added in both places. Parse also takes --data-dir and
// -h, which are not listed here.
const char* Options::Usage() {
    return "Usage: navaz-service [OPTION]...\n"
           "  or:  navaz-service admin make-editor|remove-editor ACCOUNT_ID [--data DIR] [--postgres "
           "CONNINFO] "
           "[--dev]\n"
           "  or:  navaz-service admin backup|restore FOLDER [--data DIR]\n"
           "  or:  navaz-service admin migrate [--data DIR] --postgres CONNINFO\n"
           "\n"
           "Serves the Navaz app's online service (its API, uploads and song files) over HTTP.\n"
           "\n"
           "Options:\n"
           "  --listen HOST:PORT          the address to serve (default 127.0.0.1:8080; port 0: a free one,\n"
           "                              printed on the first line of the output)\n"
           "  --data DIR                  the data folder of the SQLite stores (default\n"
           "                              $XDG_DATA_HOME/navaz/service)\n"
           "  --api-key KEY               the API key the app sends; better from NAVAZ_API_KEY or a file\n"
           "  --api-key-file FILE         the API key from the first line of FILE, which others may not "
           "read\n"
           "  --postgres CONNINFO         keep everything in this PostgreSQL database (or NAVAZ_POSTGRES)\n"
           "  --base-path /PATH/          serve the scripts and files/ under this path (default /)\n"
           "  --tls-cert FILE, --tls-key FILE\n"
           "                              speak HTTPS with this PEM certificate and key\n"
           "  --threads N                 workers and database connections\n"
           "  --io-threads N              threads that own the connections\n"
           "  --max-connections N         open connections at most; past it new ones get 503\n"
           "  --max-connections-per-client N\n"
           "                              the same per client address\n"
           "  --header-timeout S, --body-timeout S, --idle-timeout S\n"
           "                              seconds a request's header, its body, or an idle connection may "
           "take\n"
           "  --trusted-proxy ADDRESS     believe X-Forwarded-For from this proxy (repeatable)\n"
           "  --registrations-per-hour N, --uploads-per-hour N, --waiting-bytes-per-client N,\n"
           "  --published-bytes-per-day N, --ratings-per-hour N, --games-per-hour N\n"
           "                              the quotas per client; 0 is no quota\n"
           "  --log-requests              one line per request (method, path, status) on standard error\n"
           "  --dev                       admin commands act on the development API's store\n"
           "  --help                      show this text\n"
           "  --version                   print the version\n"
           "\n"
           "Admin commands:\n"
           "  make-editor ACCOUNT_ID      let the account moderate songs (may run beside the service)\n"
           "  remove-editor ACCOUNT_ID    take that right away again\n"
           "  backup FOLDER               copy the SQLite stores into FOLDER while the service runs\n"
           "  restore FOLDER              put a backup back in place (the service stopped)\n"
           "  migrate                     copy the SQLite stores into the --postgres database\n"
           "\n"
           "The PostgreSQL connection string may hold a password: give it in NAVAZ_POSTGRES rather than on\n"
           "the command line. See server/README.md for the defaults and for running it as a daemon.\n";
}

std::optional<Options> Options::Parse(const std::vector<std::string>& args, std::string& error) {
    Options options;
    options.service.dataDir = DefaultDataDir();
    options.service.port = 8080;
    // Read before the flags so that a flag can replace it. The environment does not count in
    // keyFlags, so a key from there together with one key flag is no conflict.
    if (const char* key = std::getenv("NAVAZ_API_KEY")) options.service.apiKey = key;
    if (const char* conninfo = std::getenv("NAVAZ_POSTGRES")) options.service.postgres = conninfo;

    ServiceOptions& service = options.service;
    Limits& limits = service.limits;
    // Whole-number options: the flag, where it goes, and its range.
    struct Number {
        const char* flag;
        // Each row sets exactly one of these two pointers, according to the type of the field it
        // fills; the other is null.
        int64_t* wide;
        int* narrow;
        int64_t min, max;
        int scale; // seconds given, milliseconds kept
    };
    // The upper limits keep the scaled value inside an int: the largest, 86400 seconds, becomes
    // 86400000 milliseconds. Half of INT64_MAX leaves room to add two such values without
    // overflow. The pointers lead into the local options, so the table is of use only within this
    // call.
    const Number numbers[] = {
        {"--threads", nullptr, &service.threads, 1, 1024, 1},
        {"--io-threads", nullptr, &service.ioThreads, 1, 256, 1},
        {"--max-connections", nullptr, &service.maxConnections, 1, 1000000, 1},
        {"--max-connections-per-client", nullptr, &service.maxConnectionsPerClient, 1, 1000000, 1},
        {"--header-timeout", nullptr, &service.headerTimeoutMs, 1, 3600, 1000},
        {"--body-timeout", nullptr, &service.bodyTimeoutMs, 1, 3600, 1000},
        {"--idle-timeout", nullptr, &service.idleTimeoutMs, 1, 86400, 1000},
        {"--registrations-per-hour", &limits.registrationsPerHour, nullptr, 0, INT64_MAX / 2, 1},
        {"--uploads-per-hour", &limits.uploadsPerHour, nullptr, 0, INT64_MAX / 2, 1},
        {"--waiting-bytes-per-client", &limits.waitingBytesPerClient, nullptr, 0, INT64_MAX / 2, 1},
        {"--published-bytes-per-day", &limits.publishedBytesPerDay, nullptr, 0, INT64_MAX / 2, 1},
        {"--ratings-per-hour", &limits.ratingsPerHour, nullptr, 0, INT64_MAX / 2, 1},
        {"--games-per-hour", &limits.gamesPerHour, nullptr, 0, INT64_MAX / 2, 1},
    };

    std::vector<std::string> positional;
    std::string keyFile;
    int keyFlags = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves the loop's own index on, so the value is not read again as an argument. Whatever
        // follows is taken as it stands, even with a leading dash: "--data --dev" names a folder
        // "--dev". The reference arg still names the flag afterwards, which the error messages
        // rely on.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        const Number* number = nullptr;
        for (const Number& n : numbers) {
            if (arg == n.flag) number = &n;
        }
        if (number) {
            if (!value(text)) return std::nullopt;
            int64_t n = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            // A number too large for int64_t is reported through ec, and "30s" through end, which
            // stops at the s.
            if (ec != std::errc() || end != text.data() + text.size() || n < number->min || n > number->max) {
                error = arg + " wants a whole number from " + std::to_string(number->min) + " to " +
                        std::to_string(number->max);
                return std::nullopt;
            }
            if (number->wide) *number->wide = n;
            // "--header-timeout 5" stores 5 * 1000 = 5000. The product is computed in 64 bits and
            // narrowed after the range check.
            if (number->narrow) *number->narrow = int(n * number->scale);
        } else if (arg == "--listen") {
            if (!value(text)) return std::nullopt;
            if (!ParseListen(text, service.host, service.port)) {
                error = "--listen wants HOST:PORT, for example 127.0.0.1:8080";
                return std::nullopt;
            }
        } else if (arg == "--data" || arg == "--data-dir") {
            if (!value(service.dataDir)) return std::nullopt;
        } else if (arg == "--api-key") {
            if (!value(service.apiKey)) return std::nullopt;
            keyFlags++;
        } else if (arg == "--api-key-file") {
            if (!value(keyFile)) return std::nullopt;
            keyFlags++;
        } else if (arg == "--base-path") {
            if (!value(service.basePath)) return std::nullopt;
            if (!Service::ValidBasePath(service.basePath)) {
                error = "--base-path wants / or a path like /navaz/";
                return std::nullopt;
            }
        } else if (arg == "--tls-cert") {
            if (!value(service.tlsCert)) return std::nullopt;
        } else if (arg == "--tls-key") {
            if (!value(service.tlsKey)) return std::nullopt;
        } else if (arg == "--postgres") {
            if (!value(service.postgres)) return std::nullopt;
        } else if (arg == "--trusted-proxy") {
            if (!value(text)) return std::nullopt;
            // ClientKey serves as the test for an address, being empty for anything else; the list
            // keeps the text as given, not the key.
            if (HttpServer::ClientKey(text).empty()) {
                error = "--trusted-proxy wants an IP address, for example 127.0.0.1";
                return std::nullopt;
            }
            service.trustedProxies.push_back(text);
        } else if (arg == "--log-requests") {
            service.logRequests = true;
        } else if (arg == "--dev") {
            options.dev = true;
        } else if (arg == "--help" || arg == "-h") {
            // Not a failure but a signal to the caller, which has to compare the text. Parsing
            // ends here, so later arguments go unchecked, while a mistake before this one is
            // reported instead.
            error = "help";
            return std::nullopt;
        } else if (arg == "--version") {
            error = "version";
            return std::nullopt;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    // Counts uses, not kinds, so the same key flag given twice is refused as well.
    if (keyFlags > 1) {
        error = "--api-key and --api-key-file both name a key; give one";
        return std::nullopt;
    }
    if (!keyFile.empty() && !ReadKeyFile(keyFile, service.apiKey, error)) return std::nullopt;
    if (!positional.empty()) {
        // The size is tested first, so a short command never indexes past the end. "admin
        // make-editor 42" has three words and "admin migrate" has two.
        const bool editor =
            positional.size() == 3 && (positional[1] == "make-editor" || positional[1] == "remove-editor");
        const bool copy = positional.size() == 3 && (positional[1] == "backup" || positional[1] == "restore");
        const bool migrate = positional.size() == 2 && positional[1] == "migrate";
        if (positional[0] != "admin" || (!editor && !copy && !migrate)) {
            error = "unknown command";
            return std::nullopt;
        }
        if (migrate && service.postgres.empty()) {
            error = "admin migrate needs --postgres CONNINFO (or NAVAZ_POSTGRES): the database to fill";
            return std::nullopt;
        }
        // The connection string may also have come from NAVAZ_POSTGRES, so backup and restore are
        // refused while that variable is set and not empty.
        if (copy && !service.postgres.empty()) {
            error = "admin " + positional[1] +
                    " copies the SQLite stores; back a PostgreSQL database up with pg_dump";
            return std::nullopt;
        }
        options.admin = true;
        options.adminCommand = positional[1];
        if (editor) options.adminAccount = positional[2];
        if (copy) options.adminFolder = positional[2];
    } else if (service.apiKey.empty()) {
        error = "no API key: give --api-key-file FILE, set NAVAZ_API_KEY or give --api-key KEY";
        return std::nullopt;
    }
    return options;
}

} // namespace service
