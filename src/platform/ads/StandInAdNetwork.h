#pragma once
// The desktop's ad network: loads take a moment, a rewarded video is a full-screen countdown the
// player may skip, and the outcome arrives through the same events a phone network sends.
// Main thread only. The countdown is drawn by the app from Showing(); Skip() is its button.
#include <map>
#include <optional>
#include <set>

#include "platform/ads/AdNetwork.h"

namespace platform {

class StandInAdNetwork final : public AdNetwork {
  public:
    enum class Mode {
        On,
        Off,    // nothing ever loads (--ads off)
        NoFill, // every load fails with an error event, as a network without inventory does
    };

    struct Timing {
        double loadSeconds = 1.5;
        double videoSeconds = 5.0;
    };

    struct ShowingVideo {
        std::string placementId;
        double remaining = 0;
        double length = 0;
    };

    explicit StandInAdNetwork(Mode mode) : StandInAdNetwork(mode, Timing{}) {}
    StandInAdNetwork(Mode mode, Timing timing) : mode(mode), timing(timing) {}

    void Configure(const std::string& appId) override;
    void SetListener(AdListener listener) override { this->listener = std::move(listener); }
    void PrepareRewarded(const std::string& placementId) override;
    bool IsRewardedLoaded(const std::string& placementId) const override;
    void ShowRewarded(const std::string& placementId) override;
    std::shared_ptr<NativeAd> CreateNative(const std::string& placementId) override;
    bool IsShowingRewarded() const override { return showing.has_value(); }
    void Update(double realSeconds) override;

    const std::optional<ShowingVideo>& Showing() const { return showing; }
    // The player leaves the video before its end: no reward.
    void Skip();

    Mode GetMode() const { return mode; }
    // The inventory may run dry (NoFill) or come back (On) while the app runs; a load under way
    // ends the new way.
    void SetMode(Mode m) { mode = m; }
    bool Configured() const { return configured; }
    int Impressions(const std::string& placementId) const;
    int Clicks(const std::string& placementId) const;

    // Application ids are GUID text: 36 characters, hex digits with dashes at 8, 13, 18 and 23.
    static bool IsValidAppId(const std::string& appId);

  private:
    class StandInNativeAd;
    void Event(std::function<void()> e) { queue.push_back(std::move(e)); }

    Mode mode;
    Timing timing;
    AdListener listener;
    bool configured = false;
    std::map<std::string, double> loading; // placement id -> seconds left
    std::set<std::string> loaded;
    std::optional<ShowingVideo> showing;
    bool skipRequested = false;
    std::vector<std::weak_ptr<StandInNativeAd>> natives;
    std::map<std::string, int> impressions, clicks;
    std::vector<std::function<void()>> queue;
};

} // namespace platform
