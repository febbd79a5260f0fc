/*
 * Connects the scene's ad placements to the platform's ad network. Start runs Setup once per
 * service registry; Setup registers the listener and begins loading the videos and native ads.
 * Network events come back by network id, and either mark a placement ready or pass a result to
 * the callback ShowVideo left there. The static calls and the listener reach the placements
 * through the current instance, and without one they find no placement.
 */
#include "bridges/AdsBridge.h"

#include "base/ServiceRegistry.h"
#include "engine/Time.h"

namespace navaz {

// Native texts are empty, and pictures null, until Setup has given the placement a native ad.
std::string AdsBridge::Placement::GetNativeGetHeadline() const {
    return nativeAd ? nativeAd->Headline() : "";
}
std::string AdsBridge::Placement::GetNativeGetDescription() const {
    return nativeAd ? nativeAd->Description() : "";
}
std::string AdsBridge::Placement::GetNativeGetCallToAction() const {
    return nativeAd ? nativeAd->CallToAction() : "";
}
const platform::AdPicture* AdsBridge::Placement::GetNativeIcon() const {
    return nativeAd ? &nativeAd->Icon() : nullptr;
}
const platform::AdPicture* AdsBridge::Placement::GetNativeGetImage() const {
    return nativeAd ? &nativeAd->Image() : nullptr;
}
void AdsBridge::Placement::SetNativeImpression() {
    if (nativeAd) nativeAd->RecordImpression();
}
void AdsBridge::Placement::SetNativeClick() {
    if (nativeAd) nativeAd->RecordClick();
}

void AdsBridge::OnCreate() {
    instance = this;
}

void AdsBridge::OnDestroy() {
    // A later bridge may already have taken the slot; then this one must leave it alone.
    if (instance != this) return;
    instance = nullptr;
    // The last video's callback belongs to this scene's screens.
    _OnResult = nullptr;
}

void AdsBridge::Start() {
    // A flag set under an earlier registry does not count, since the new registry has its own
    // network to set up.
    base::ServiceRegistry::ForgetIfStale(isInit, initUnder);
    if (!isInit) Setup();
}

void AdsBridge::Setup() {
    platform::AdNetwork* network = Services().Find<platform::AdNetwork>();
    // isInit stays false here, so a later Start tries again.
    if (!network) return;
    network->Configure(appId);
    platform::AdListener listener;
    // The listener looks up the instance at each event instead of capturing this, so an event that
    // comes after the bridge is gone does nothing.
    listener.onError = [](const std::string& id, const std::string& reason) {
        Deliver(instance ? instance->ByNetworkId(id) : nullptr, Result{Result::Type::Error, reason});
    };
    listener.onRewardedLoaded = [](const std::string& id) {
        if (Placement* p = instance ? instance->ByNetworkId(id) : nullptr) p->IsReady = true;
    };
    listener.onRewardedClosed = [](const std::string& id, bool earned) {
        Deliver(instance ? instance->ByNetworkId(id) : nullptr,
                Result{earned ? Result::Type::Complete : Result::Type::Diss, ""});
    };
    network->SetListener(std::move(listener));
    for (size_t i = 0; i < placements.size(); ++i) {
        Placement& p = placements[i];
        if (p.type == Placement::Type::Video) {
            network->PrepareRewarded(p.PlaceId_Network);
        } else if (p.type == Placement::Type::Native) {
            p.nativeAd = network->CreateNative(p.PlaceId_Network);
            // By index: the list is scene data and does not change after set-up.
            p.nativeAd->onLoaded = [this, i] { placements[i].IsReady = true; };
            // Loading starts after onLoaded is set, so even an ad that is ready at once gets
            // marked.
            p.nativeAd->Load();
        }
    }
    isInit = true;
}

void AdsBridge::Update() {
    if (platform::AdNetwork* network = Services().Find<platform::AdNetwork>())
        network->Update(GetTime().unscaledDeltaTime);
}

// The callback leaves the placement before it runs: it may ask for the next video, which
// stores its own callback there, and a video's callback hears one result only, so an error of
// the reload that follows a closed video finds no one to tell.
void AdsBridge::Deliver(Placement* p, const Result& result) {
    if (!p || !p->onResult) return;
    ResultCallback callback = std::move(p->onResult);
    // A moved-from std::function has no guaranteed state, so it is emptied explicitly; otherwise a
    // second result might call it again.
    p->onResult = nullptr;
    callback(result);
}

// The first match wins if two placements share an id.
AdsBridge::Placement* AdsBridge::ByNetworkId(const std::string& id) {
    for (auto& p : placements)
        if (p.PlaceId_Network == id) return &p;
    return nullptr;
}

// The pointer leads into the instance's own list, so use it at once rather than keep it. Null
// means an unknown name or no bridge.
AdsBridge::Placement* AdsBridge::GetPlacement(const std::string& name) {
    if (!instance) return nullptr;
    for (auto& p : instance->placements)
        if (p.Name == name) return &p;
    return nullptr;
}

bool AdsBridge::IsReady(const std::string& name) {
    const Placement* p = GetPlacement(name);
    return p && p->IsReady;
}

void AdsBridge::ShowVideo(const std::string& name, ResultCallback onResult) {
    _OnResult = onResult;
    Placement* p = GetPlacement(name);
    if (!p) {
        // An unknown name is answered before ShowVideo returns, so the caller must be ready for
        // the callback during the call.
        if (onResult) onResult(Result{Result::Type::NotExistPlacement, ""});
        return;
    }
    // The loaded video is about to be used up; onRewardedLoaded sets the flag again when the next
    // one arrives.
    p->IsReady = false;
    // Stored before ShowRewarded, so a result reported during that call already finds its
    // callback.
    p->onResult = std::move(onResult);
    platform::AdNetwork* network = base::ServiceRegistry::FindCurrent<platform::AdNetwork>();
    if (p->type == Placement::Type::Video && network && network->IsRewardedLoaded(p->PlaceId_Network))
        network->ShowRewarded(p->PlaceId_Network);
}

bool AdsBridge::IsShowingVideo() {
    const platform::AdNetwork* network = base::ServiceRegistry::FindCurrent<platform::AdNetwork>();
    return network && network->IsShowingRewarded();
}

} // namespace navaz
