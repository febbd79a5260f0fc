#pragma once
// Command-line flags of navaz. One table in Flags.cpp; a new flag is one line there.

#include <optional>
#include <string>
#include <vector>

#include "app/AppSettings.h"

namespace navaz {

// Reads the environment first, then the flags. nullopt with `error` set for an unknown
// flag, a missing value or a value of the wrong form.
std::optional<AppSettings> ParseFlags(const std::vector<std::string>& args, std::string& error);
std::string FlagsUsage();

} // namespace navaz
