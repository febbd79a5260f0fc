#pragma once
// Command-line flags of navaz. One table in Flags.cpp; a new flag is one line there.

#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "base/Result.h"

namespace navaz {

// Reads the environment first, then the flags. Refuses an unknown flag, a missing value or a
// value of the wrong form, saying which.
base::Result<AppSettings> ParseFlags(const std::vector<std::string>& args);
std::string FlagsUsage();

} // namespace navaz
