#pragma once
// The calls the screens make into the rewards windows, which sit above them: the rewards
// builder fills this record in the scene's registry. Empty members do nothing.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace platform {
class AudioClip;
}

namespace navaz {

class OnlineTimer;

struct RewardsLink {
    std::function<void(std::function<void()> yes, std::function<void()> no)> showDailyGift;
    std::function<void(int coins, const std::string& text, std::function<void()> onBought,
                       std::shared_ptr<const platform::AudioClip> demoClip, bool videoLimitTime)>
        showBuy;
    std::function<void(const std::string& zoneId)> showTvAd;
    std::function<void()> showFreeCoins;
    // The free-coin window's video slot, whose reward and wait the play screen's video button
    // shares.
    std::function<int()> freeVideoCoinEarn;
    std::function<OnlineTimer*()> freeVideoTimer;
};

} // namespace navaz
