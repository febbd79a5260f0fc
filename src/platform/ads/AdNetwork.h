#pragma once
// What the system asks of an ad network: rewarded videos and native ads by the network's
// placement ids. Events arrive on the main thread, from Update. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// An ad picture as RGBA8 pixels, rows top to bottom.
struct AdPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgba; // 0xRRGGBBAA
};

class NativeAd {
  public:
    virtual ~NativeAd() = default;
    std::function<void()> onLoaded;
    std::function<void()> onClicked;
    virtual void Load() = 0;
    virtual bool IsLoaded() const = 0;
    virtual std::string Headline() const = 0;
    virtual std::string Description() const = 0;
    virtual std::string CallToAction() const = 0;
    virtual const AdPicture& Icon() const = 0;
    virtual const AdPicture& Image() const = 0;
    virtual void RecordImpression() = 0;
    virtual void RecordClick() = 0;
};

struct AdListener {
    std::function<void(const std::string& placementId, const std::string& reason)> onError;
    std::function<void(const std::string& placementId)> onRewardedLoaded;
    std::function<void(const std::string& placementId, bool rewardEarned)> onRewardedClosed;
};

class AdNetwork {
  public:
    virtual ~AdNetwork() = default;
    virtual void Configure(const std::string& appId) = 0;
    virtual void SetListener(AdListener listener) = 0;
    virtual void PrepareRewarded(const std::string& placementId) = 0;
    virtual bool IsRewardedLoaded(const std::string& placementId) const = 0;
    virtual void ShowRewarded(const std::string& placementId) = 0;
    virtual std::shared_ptr<NativeAd> CreateNative(const std::string& placementId) = 0;
    // A video is in front of the app: on a phone the ad's own screen then has the keys.
    virtual bool IsShowingRewarded() const = 0;
    // Advances loads and the playing video by real (unscaled) seconds and delivers events.
    virtual void Update(double realSeconds) = 0;
};

} // namespace platform
