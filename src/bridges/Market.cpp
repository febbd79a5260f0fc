/*
 * Converts between store names and Market values through one table indexed by the enum's value.
 */
#include "bridges/Market.h"

#include <array>
#include <cctype>

namespace navaz {
namespace {

// The order must match the enum: "GooglePlay" sits at index 2 because Market::GooglePlay is 2.
constexpr std::array names = {"Cafebazaar", "Myket", "GooglePlay", "AppStore", "SibApp", "Iranapps", "Vas"};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::optional<Market> MarketFromName(std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (EqualsNoCase(name, names[i])) return Market(i);
    return std::nullopt;
}

const char* MarketName(Market market) {
    const auto i = size_t(market);
    // A negative value turns into a huge size_t, so this one test covers both ends of the table.
    return i < names.size() ? names[i] : "?";
}

} // namespace navaz
