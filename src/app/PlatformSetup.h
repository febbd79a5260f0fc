#pragma once
// Creates the platform services for a run. A new service is created here, one line,
// next to its member in platform/Platform.h.

#include <iosfwd>
#include <memory>

#include "app/AppSettings.h"
#include "platform/Platform.h"

namespace navaz {

// Headless runs get the offline and desktop stand-ins that need no sound card or display.
// Log lines go to `logStream` (stderr in the app).
std::unique_ptr<platform::Platform> CreatePlatform(const AppSettings& settings, std::ostream& logStream);

} // namespace navaz
