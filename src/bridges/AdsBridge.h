#pragma once
// The ad network behind the system's own placement names: whether a placement is ready, a
// rewarded video with exactly one result, the parts of a native ad. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "platform/ads/AdNetwork.h"

namespace navaz {

// The network comes from the scene's registry; without one no placement is ever ready.
// `isInit` is the current scene's: a scene built later sets its own network up again.
class AdsBridge : public engine::Component {
  public:
    struct Result {
        enum class Type { Canceled = 0, Complete = 1, Error = 2, NotExistPlacement = 3, Diss = 4 };
        Type Status = Type::Canceled;
        std::string Data;
    };
    using ResultCallback = std::function<void(const Result&)>;

    struct Placement {
        enum class Type { Video = 0, Banner = 1, Native = 2, d = 3 };
        std::string Name;
        std::string PlaceId_Network;
        Type type = Type::Video;
        bool IsReady = false;
        ResultCallback onResult;
        std::shared_ptr<platform::NativeAd> nativeAd;

        std::string GetNativeGetHeadline() const;
        std::string GetNativeGetDescription() const;
        std::string GetNativeGetCallToAction() const;
        // Null when the placement has no native ad.
        const platform::AdPicture* GetNativeIcon() const;
        const platform::AdPicture* GetNativeGetImage() const;
        void SetNativeImpression();
        void SetNativeClick();
    };

    static inline AdsBridge* instance = nullptr;
    static inline bool isInit = false;
    static inline ResultCallback _OnResult;

    // Scene data.
    std::vector<Placement> placements;
    std::string appId;

    void OnCreate() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    static bool IsReady(const std::string& name);
    static Placement* GetPlacement(const std::string& name);
    static void ShowVideo(const std::string& name, ResultCallback onResult);
    // A rewarded video covers the app; windows below it leave the back key alone.
    static bool IsShowingVideo();

  private:
    static inline uint64_t initUnder = 0;
    Placement* ByNetworkId(const std::string& id);
    static void Deliver(Placement* p, const Result& result);
    void Setup();
};

} // namespace navaz
