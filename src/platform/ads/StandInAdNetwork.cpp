/*
 * Simulates an ad network with timers and drawn pictures. Loads and the playing video count down
 * in Update; the other calls start, skip or query them. Callbacks aren't made on the spot: they go
 * through Event, and Update runs the queued ones last, once its own state is settled. A rewarded
 * placement goes from loading to loaded to showing, and back to loading when its video closes.
 * Native ads belong to their callers, and the network keeps weak pointers to advance them.
 */
#include "platform/ads/StandInAdNetwork.h"

#include <cctype>
#include <cmath>

namespace platform {
namespace {

// Each part must be 0 to 255, or it spills into its neighbours; Rgba(0x2F, 0xA3, 0xA0) is
// 0x2FA3A0FF.
uint32_t Rgba(int r, int g, int b, int a = 255) {
    return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
}

// A saffron disc with a lapis ring on turquoise: reads as an app icon at a glance.
AdPicture MakeIcon() {
    AdPicture p{96, 96, {}};
    p.rgba.resize(size_t(p.width * p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // 47.5 is the middle of pixels 0 to 95. The smaller radius is tested last so the disc
            // paints over the ring: d 30 stays ring, d 10 ends as disc.
            const double d = std::hypot(x - 47.5, y - 47.5);
            uint32_t c = Rgba(0x2F, 0xA3, 0xA0);
            if (d < 34) c = Rgba(0x17, 0x3A, 0x52);
            if (d < 26) c = Rgba(0xE0, 0xA5, 0x26);
            p.rgba[size_t(y * p.width + x)] = c;
        }
    return p;
}

// A wide banner: a lapis gradient under a lattice of eight-pointed stars.
AdPicture MakeImage() {
    AdPicture p{480, 240, {}};
    p.rgba.resize(size_t(p.width * p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const double t = double(y) / p.height;
            int r = int(0x1E + (0x0F - 0x1E) * t), g = int(0x4A + (0x22 - 0x4A) * t),
                b = int(0x68 + (0x33 - 0x68) * t);
            const int cx = (x % 60) - 30, cy = (y % 60) - 30;
            // cx and cy run from -30 to 29 in each 60-pixel tile. The outline lies where the
            // larger sum is 15 to 17: cx 16, cy 0 gives 16, and cx 10, cy 10 gives 15.
            const int star = std::max(std::abs(cx) + std::abs(cy) / 2, std::abs(cy) + std::abs(cx) / 2);
            if (star > 14 && star < 18) r = 0x2F, g = 0xA3, b = 0xA0;
            if (std::abs(cx) + std::abs(cy) < 6) r = 0xE0, g = 0xA5, b = 0x26;
            p.rgba[size_t(y * p.width + x)] = Rgba(r, g, b);
        }
    return p;
}

} // namespace

// Holds a plain reference to the network, so the network must outlive the calls made on the ad.
class StandInAdNetwork::StandInNativeAd final : public NativeAd {
  public:
    StandInNativeAd(StandInAdNetwork& network, std::string placementId)
        : network(network), placementId(std::move(placementId)), icon(MakeIcon()), image(MakeImage()) {}

    void Load() override {
        if (network.mode == Mode::Off || loaded || loadLeft > 0) return;
        loadLeft = network.timing.loadSeconds;
        // A loadLeft above 0 is what marks a load as running, so a zero load time still needs a
        // tiny remainder for Advance to finish.
        if (loadLeft <= 0) loadLeft = 1e-9;
    }
    bool IsLoaded() const override { return loaded; }
    std::string Headline() const override { return loaded ? "آموزش ارگ در خانه" : ""; }
    std::string Description() const override {
        return loaded ? "هر روز یک آهنگ تازه را قدم به قدم بنوازید" : "";
    }
    std::string CallToAction() const override { return loaded ? "نصب کنید" : ""; }
    const AdPicture& Icon() const override { return icon; }
    const AdPicture& Image() const override { return image; }
    void RecordImpression() override { ++network.impressions[placementId]; }
    void RecordClick() override {
        ++network.clicks[placementId];
        if (onClicked) network.Event(onClicked);
    }

    // Returns true once, when the load completes.
    bool Advance(double dt) {
        if (loadLeft <= 0) return false;
        loadLeft -= dt;
        if (loadLeft > 0) return false;
        loadLeft = 0;
        // The mode counts at the end of the load, not only at its start; loaded stays false, so
        // Load can be tried again.
        if (network.mode == Mode::NoFill) return false;
        loaded = true;
        return true;
    }

    StandInAdNetwork& network;
    std::string placementId;
    AdPicture icon, image;
    bool loaded = false;
    double loadLeft = 0;
};

// Takes the 8-4-4-4-12 layout of a UUID, with hex digits of either case.
bool StandInAdNetwork::IsValidAppId(const std::string& appId) {
    if (appId.size() != 36) return false;
    for (size_t i = 0; i < appId.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? appId[i] != '-' : !std::isxdigit(static_cast<unsigned char>(appId[i]))) return false;
    }
    return true;
}

void StandInAdNetwork::Configure(const std::string& appId) {
    configured = IsValidAppId(appId);
}

void StandInAdNetwork::PrepareRewarded(const std::string& placementId) {
    if (mode == Mode::Off) return;
    if (!configured) {
        Event([this, placementId] {
            if (listener.onError) listener.onError(placementId, "ad network not configured");
        });
        return;
    }
    if (loaded.count(placementId) || loading.count(placementId)) return;
    loading[placementId] = timing.loadSeconds;
}

bool StandInAdNetwork::IsRewardedLoaded(const std::string& placementId) const {
    // A placement prepared again during its own video isn't offered until that video closes.
    return loaded.count(placementId) > 0 && !(showing && showing->placementId == placementId);
}

void StandInAdNetwork::ShowRewarded(const std::string& placementId) {
    if (!IsRewardedLoaded(placementId) || showing) {
        Event([this, placementId] {
            if (listener.onError) listener.onError(placementId, "no ad ready to show");
        });
        return;
    }
    loaded.erase(placementId);
    showing = ShowingVideo{placementId, timing.videoSeconds, timing.videoSeconds};
    skipRequested = false;
}

void StandInAdNetwork::Skip() {
    if (showing) skipRequested = true;
}

std::shared_ptr<NativeAd> StandInAdNetwork::CreateNative(const std::string& placementId) {
    auto ad = std::make_shared<StandInNativeAd>(*this, placementId);
    natives.push_back(ad);
    return ad;
}

int StandInAdNetwork::Impressions(const std::string& placementId) const {
    auto it = impressions.find(placementId);
    return it == impressions.end() ? 0 : it->second;
}

int StandInAdNetwork::Clicks(const std::string& placementId) const {
    auto it = clicks.find(placementId);
    return it == clicks.end() ? 0 : it->second;
}

void StandInAdNetwork::Update(double dt) {
    if (dt < 0) dt = 0;
    for (auto it = loading.begin(); it != loading.end();) {
        it->second -= dt;
        if (it->second > 0) {
            ++it;
            continue;
        }
        // Copied before the erase, which destroys the key.
        const std::string id = it->first;
        it = loading.erase(it);
        if (mode == Mode::NoFill) {
            Event([this, id] {
                if (listener.onError) listener.onError(id, "no fill");
            });
        } else {
            loaded.insert(id);
            Event([this, id] {
                if (listener.onRewardedLoaded) listener.onRewardedLoaded(id);
            });
        }
    }
    if (showing) {
        showing->remaining -= dt;
        if (skipRequested || showing->remaining <= 0) {
            const std::string id = showing->placementId;
            // A skip loses the reward even when the time runs out in the same update.
            const bool earned = !skipRequested;
            showing.reset();
            skipRequested = false;
            Event([this, id, earned] {
                if (listener.onRewardedClosed) listener.onRewardedClosed(id, earned);
            });
            // Like the phone networks, the next video starts loading as soon as one closes.
            loading[id] = timing.loadSeconds;
        }
    }
    // Expired ads go first, so each lock below yields a live ad.
    std::erase_if(natives, [](const std::weak_ptr<StandInNativeAd>& w) { return w.expired(); });
    for (auto& w : natives) {
        auto ad = w.lock();
        if (ad->Advance(dt) && ad->onLoaded) Event(ad->onLoaded);
    }
    // Listeners may show or prepare again; those events wait for the next update.
    auto events = std::move(queue);
    // A moved-from container has unspecified contents, so clear makes it surely empty before the
    // callbacks can queue more.
    queue.clear();
    for (auto& e : events)
        e();
}

} // namespace platform
