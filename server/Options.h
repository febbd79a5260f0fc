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
    bool dev = false;

    // Reads argv and the environment (NAVAZ_API_KEY, NAVAZ_POSTGRES, XDG_DATA_HOME, HOME); nothing with
    // `error` set on a bad command line.
    static std::optional<Options> Parse(const std::vector<std::string>& args, std::string& error);
    static const char* Usage();
};

} // namespace service
