#pragma once
// Random version-4 GUIDs in the standard 36-character lower-case form with hyphens.
#include <string>

namespace base {

std::string NewGuid();

} // namespace base
