#pragma once
// The call the avatar window makes into the buy window, in the scene's registry; it does
// nothing until the builder of the part that answers it fills it in. Main thread only.
#include <functional>
#include <string>

namespace navaz {

struct SharingLinks {
    // The buy window: `onBought` runs once the coins are paid.
    std::function<void(int coins, const std::string& text, std::function<void()> onBought)> buy;
};

} // namespace navaz
