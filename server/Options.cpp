#include "Options.h"

#include <charconv>
#include <cstdlib>

namespace service {

namespace {

std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/navaz/service";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/navaz/service";
    return "navaz-service-data";
}

bool ParseListen(const std::string& text, std::string& host, int& port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string digits = text.substr(colon + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return ec == std::errc() && end == digits.data() + digits.size() && port >= 0 && port <= 65535 &&
           !host.empty();
}

} // namespace

const char* Options::Usage() {
    return "usage: navaz-service [--listen HOST:PORT] [--data DIR] [--api-key KEY] [--postgres CONNINFO]\n"
           "                     [--base-path /PATH/] [--tls-cert FILE --tls-key FILE] [--threads N]\n"
           "                     [--io-threads N] [--max-connections N] [--max-connections-per-client N]\n"
           "                     [--header-timeout S] [--body-timeout S] [--idle-timeout S]\n"
           "                     [--trusted-proxy ADDRESS]... [--registrations-per-hour N]\n"
           "                     [--uploads-per-hour N] [--waiting-bytes-per-client N]\n"
           "                     [--published-bytes-per-day N] [--ratings-per-hour N] [--games-per-hour N]\n"
           "                     [--log-requests]\n"
           "       navaz-service admin make-editor|remove-editor ACCOUNT_ID [--data DIR] [--postgres "
           "CONNINFO] [--dev]\n"
           "       navaz-service admin migrate [--data DIR] --postgres CONNINFO\n"
           "The API key may come from the environment variable NAVAZ_API_KEY instead of --api-key, and the\n"
           "PostgreSQL connection string (which may hold a password) from NAVAZ_POSTGRES.\n"
           "PORT 0 takes a free port; the address served is printed on the first line of the output.\n"
           "A quota of 0 is no quota. See server/README.md for the defaults.\n";
}

std::optional<Options> Options::Parse(const std::vector<std::string>& args, std::string& error) {
    Options options;
    options.service.dataDir = DefaultDataDir();
    options.service.port = 8080;
    if (const char* key = std::getenv("NAVAZ_API_KEY")) options.service.apiKey = key;
    if (const char* conninfo = std::getenv("NAVAZ_POSTGRES")) options.service.postgres = conninfo;

    ServiceOptions& service = options.service;
    Limits& limits = service.limits;
    // Whole-number options: the flag, where it goes, and its range.
    struct Number {
        const char* flag;
        int64_t* wide;
        int* narrow;
        int64_t min, max;
        int scale; // seconds given, milliseconds kept
    };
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
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
            if (ec != std::errc() || end != text.data() + text.size() || n < number->min || n > number->max) {
                error = arg + " wants a whole number from " + std::to_string(number->min) + " to " +
                        std::to_string(number->max);
                return std::nullopt;
            }
            if (number->wide) *number->wide = n;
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
            error = "help";
            return std::nullopt;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg;
            return std::nullopt;
        } else {
            positional.push_back(arg);
        }
    }
    if (!positional.empty()) {
        bool editor =
            positional.size() == 3 && (positional[1] == "make-editor" || positional[1] == "remove-editor");
        bool migrate = positional.size() == 2 && positional[1] == "migrate";
        if (positional[0] != "admin" || (!editor && !migrate)) {
            error = "unknown command";
            return std::nullopt;
        }
        if (migrate && service.postgres.empty()) {
            error = "admin migrate needs --postgres CONNINFO (or NAVAZ_POSTGRES): the database to fill";
            return std::nullopt;
        }
        options.admin = true;
        options.adminCommand = positional[1];
        if (editor) options.adminAccount = positional[2];
    } else if (service.apiKey.empty()) {
        error = "no API key: give --api-key KEY or set NAVAZ_API_KEY";
        return std::nullopt;
    }
    return options;
}

} // namespace service
