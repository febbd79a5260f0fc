#include "Options.h"

#include <charconv>
#include <cstdlib>
#include <thread>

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
           "                     [--base-path /PATH/] [--tls-cert FILE --tls-key FILE] [--threads N] "
           "[--log-requests]\n"
           "       navaz-service admin make-editor|remove-editor ACCOUNT_ID [--data DIR] [--postgres "
           "CONNINFO] [--dev]\n"
           "The API key may come from the environment variable NAVAZ_API_KEY instead of --api-key, and the\n"
           "PostgreSQL connection string (which may hold a password) from NAVAZ_POSTGRES.\n"
           "PORT 0 takes a free port; the address served is printed on the first line of the output.\n";
}

std::optional<Options> Options::Parse(const std::vector<std::string>& args, std::string& error) {
    Options options;
    options.service.dataDir = DefaultDataDir();
    options.service.port = 8080;
    unsigned cores = std::thread::hardware_concurrency();
    options.service.threads = int(std::max(16u, 4 * (cores ? cores : 4)));
    if (const char* key = std::getenv("NAVAZ_API_KEY")) options.service.apiKey = key;
    if (const char* conninfo = std::getenv("NAVAZ_POSTGRES")) options.service.postgres = conninfo;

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
        if (arg == "--listen") {
            if (!value(text)) return std::nullopt;
            if (!ParseListen(text, options.service.host, options.service.port)) {
                error = "--listen wants HOST:PORT, for example 127.0.0.1:8080";
                return std::nullopt;
            }
        } else if (arg == "--data" || arg == "--data-dir") {
            if (!value(options.service.dataDir)) return std::nullopt;
        } else if (arg == "--api-key") {
            if (!value(options.service.apiKey)) return std::nullopt;
        } else if (arg == "--base-path") {
            if (!value(options.service.basePath)) return std::nullopt;
            if (!Service::ValidBasePath(options.service.basePath)) {
                error = "--base-path wants / or a path like /navaz/";
                return std::nullopt;
            }
        } else if (arg == "--tls-cert") {
            if (!value(options.service.tlsCert)) return std::nullopt;
        } else if (arg == "--tls-key") {
            if (!value(options.service.tlsKey)) return std::nullopt;
        } else if (arg == "--postgres") {
            if (!value(options.service.postgres)) return std::nullopt;
        } else if (arg == "--threads") {
            if (!value(text)) return std::nullopt;
            int n = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 1024) {
                error = "--threads wants a number from 1 to 1024";
                return std::nullopt;
            }
            options.service.threads = n;
        } else if (arg == "--log-requests") {
            options.service.logRequests = true;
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
        if (positional[0] != "admin" || positional.size() != 3 ||
            (positional[1] != "make-editor" && positional[1] != "remove-editor")) {
            error = "unknown command";
            return std::nullopt;
        }
        options.admin = true;
        options.adminCommand = positional[1];
        options.adminAccount = positional[2];
    } else if (options.service.apiKey.empty()) {
        error = "no API key: give --api-key KEY or set NAVAZ_API_KEY";
        return std::nullopt;
    }
    return options;
}

} // namespace service
