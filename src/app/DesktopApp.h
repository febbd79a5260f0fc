#pragma once
// The desktop front end: a window, the real clock paced to the target frame rate, and
// the loop until the window closes. Main thread only.

#include "app/AppSettings.h"

namespace navaz {

// Returns the process exit code.
int RunDesktop(const AppSettings& settings);
int RunHeadless(const AppSettings& settings);

} // namespace navaz
