/*
 * Builds the progression nodes and then joins parts that do not know each other. Managers and
 * bridges go on one node, the screens come next because the fade used below is taken from them,
 * and the seams are filled last. Those seams are functions the managers call later, so what they
 * capture has to live as long as the scene.
 */
#include "app/scene/ProgressionScene.h"

#include "app/AppContext.h"
#include "base/ServiceRegistry.h"
#include "bridges/AdsBridge.h"
#include "bridges/AnalyticsBridge.h"
#include "bridges/ShareResource.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "instrument/OrgManager.h"
#include "persistence/GameManager.h"
#include "persistence/LocalNotifPump.h"
#include "persistence/SaveSystem.h"
#include "platform/Platform.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/audio/AudioClip.h"
#include "screens/AdVideoOverlay.h"
#include "screens/FadeSystem.h"
#include "screens/MenuManager.h"
#include "screens/NewFeaturesWindow.h"
#include "screens/ScreensScene.h"
#include "screens/ToastSystem.h"

namespace navaz {
namespace {

// The ad network's application id (a build setting) and its placement ids.
constexpr const char* AdAppId = "6f1c2b7e-3d4a-4e8b-9c51-2a7d0e9f4b13";

// The shared clips, as the sound manifest names their files.
void LoadSharedClips(const AppContext& ctx, ShareResource& share) {
    const std::filesystem::path fx = ctx.platform.files->AssetsPath() / "clips" / "fx";
    // Each file is paired with the address of its slot in the share, so one loop can load and
    // store them all.
    const std::pair<const char*, std::shared_ptr<const platform::AudioClip>*> clips[] = {
        {"level_up.ogg", &share.levelupAudioFx}, {"coins.ogg", &share.earnCoinsAudioFx},
        {"buy.ogg", &share.buyAudioClip},        {"alert.ogg", &share.alertAudioClip},
        {"play.ogg", &share.playAudioClip},      {"applause.ogg", &share.cheeringAudioClip},
    };
    for (const auto& [file, slot] : clips) {
        platform::AudioClipResult r = platform::AudioClip::LoadOggFile(fx / file);
        // A clip that fails to load leaves its slot as it was and costs a warning; the remaining
        // clips still load.
        if (r)
            *slot = r.clip;
        else if (ctx.platform.log)
            ctx.platform.log->Warning(std::string("shared clip ") + file + ": " + r.error);
    }
}

} // namespace

void BuildProgression(AppContext& ctx) {
    engine::Scene& scene = ctx.scene;

    engine::Node& managers = scene.CreateNode("Progression");
    managers.AddComponent<GameManager>();
    managers.AddComponent<LocalNotifPump>();
    auto& share = managers.AddComponent<ShareResource>();
    // A market name that is not recognised falls back to Cafebazaar.
    share.market = MarketFromName(ctx.settings.market).value_or(Market::Cafebazaar);
    LoadSharedClips(ctx, share);
    auto& ads = managers.AddComponent<AdsBridge>();
    ads.appId = AdAppId;
    ads.placements = {
        {"MainVideo", "navaz-rewarded-main", AdsBridge::Placement::Type::Video, false, {}, {}},
        {"TVAd", "navaz-native-tv", AdsBridge::Placement::Type::Native, false, {}, {}},
    };

    ScreensSceneOptions options;
    options.windowsRoot = ctx.windows;
    options.overlay = ctx.overlay;
    ScreensScene screens = BuildScreens(scene, options);
    // The cast yields null for another kind of network or for none, and then no video overlay is
    // built.
    if (auto* standIn = dynamic_cast<platform::StandInAdNetwork*>(ctx.platform.ads.get())) {
        engine::Node* layer = ctx.overlay;
        // Without a shared overlay layer the ad gets a canvas of its own.
        if (!layer) layer = &engine::ui::CreateCanvas(scene, "AdCanvas", 250).GetNode();
        AdVideoOverlay::Build(*layer, *standIn);
    }

    const bool devMode = ctx.settings.devMode;
    auto& menu = ctx.services.Get<MenuManager::Seams>();
    // Copies the flag, so the function does not depend on the context.
    menu.keyboardDevMode = [devMode] { return devMode; };
    engine::Node* pagesRoot = ctx.pages;
    menu.showInstrumentPanel = [] {
        // Looked up at each call, because the keyboard may not exist yet when this function is
        // stored.
        if (OrgManager::instance) OrgManager::instance->ShowOrgPannel();
    };
    menu.collectPages = [&scene, pagesRoot](MenuManager& m) { CollectPages(scene, m, pagesRoot); };
    auto& progression = ctx.services.Get<GameManager::Seams>();
    progression.startAnalytics = [] { AnalyticsBridge::Init(); };
    // The pointer is copied out because the local screens value ends with this function, while the
    // fade lives on in the scene.
    FadeSystem* fade = screens.fade;
    progression.startupFade = [fade] {
        // Full cover comes first, so the half-second fade out starts from a covered screen.
        fade->ForceFadeIn();
        fade->FadeOut(0.5f);
    };
    progression.showNewFeatures = [] { NewFeaturesWindow::showDialog(); };
    // The store's notice that progress cannot be kept for now reaches the player as a toast.
    ctx.services.Get<SaveSystem::Wiring>().tellPlayer = [](std::string_view text) {
        ToastSystem::Toast(std::string(text), 3);
    };
}

} // namespace navaz
