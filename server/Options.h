#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Service.h"

namespace service {

// The command line of navaz-service (Usage lists it; README.md explains it).
struct Options {
    ServiceOptions service;
    bool admin = false;
    std::string adminCommand;
    std::string adminAccount;
    std::string adminFolder; // of backup and restore
    bool dev = false;

    // Reads argv and the environment (NAVAZ_API_KEY, NAVAZ_POSTGRES, XDG_DATA_HOME, HOME) and the
    // key file when one is named; nothing with `error` set on a bad command line ("help" and
    // "version" for those two asks).
    static std::optional<Options> Parse(const std::vector<std::string>& args, std::string& error);
    static const char* Usage();
};

} // namespace service
