#pragma once
// The store through which this build is distributed.
#include <optional>
#include <string_view>

namespace navaz {

enum class Market {
    Cafebazaar = 0,
    Myket = 1,
    GooglePlay = 2,
    AppStore = 3,
    SibApp = 4,
    Iranapps = 5,
    Vas = 6
};

// "Cafebazaar", "Myket" … as written in the enum, compared without case; nothing for others.
std::optional<Market> MarketFromName(std::string_view name);
const char* MarketName(Market market);

} // namespace navaz
