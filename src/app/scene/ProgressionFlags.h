#pragma once
// The flags of the ad network stand-in and the store; each returns an error text, empty on success.
#include <string>

#include "app/AppSettings.h"

namespace navaz {

std::string ApplyAdsFlag(AppSettings& settings, const std::string& value);
std::string ApplyMarketFlag(AppSettings& settings, const std::string& value);

} // namespace navaz
