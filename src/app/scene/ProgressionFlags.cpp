/*
 * Checks a flag's value before writing it to the settings, so a rejected value leaves them
 * unchanged and comes back as an error text.
 */
#include "app/scene/ProgressionFlags.h"

#include "bridges/Market.h"

namespace navaz {

std::string ApplyAdsFlag(AppSettings& settings, const std::string& value) {
    if (value != "on" && value != "off" && value != "nofill") return "--ads wants on, off or nofill";
    settings.ads = value;
    return "";
}

std::string ApplyMarketFlag(AppSettings& settings, const std::string& value) {
    const auto market = MarketFromName(value);
    if (!market)
        return "--market wants one of Cafebazaar, Myket, GooglePlay, AppStore, SibApp, Iranapps, Vas (not "
               "\"" +
               value + "\")";
    // Saved as the name of the market that was found, not as the typed text.
    settings.market = MarketName(*market);
    return "";
}

} // namespace navaz
