#include "app/scene/ProgressionScene.h"

#include "app/AppContext.h"
#include "app/scene/ProgressionWiring.h"
#include "bridges/AdVideoOverlay.h"
#include "bridges/AdsBridge.h"
#include "bridges/AnalyticsBridge.h"
#include "bridges/BrimoUtil.h"
#include "bridges/ShareResource.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "instrument/OrgManager.h"
#include "persistence/GameManager.h"
#include "persistence/LocalNotif.h"
#include "persistence/LocalNotifPump.h"
#include "persistence/SaveSystem.h"
#include "platform/Platform.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/analytics/JsonLinesAnalytics.h"
#include "platform/audio/AudioClip.h"
#include "platform/notify/DesktopNotificationScheduler.h"
#include "screens/FadeSystem.h"
#include "screens/MenuManager.h"
#include "screens/NewFeaturesWindow.h"
#include "screens/ScreensScene.h"

namespace navaz {
namespace {

// The ad network's application id (a build setting) and its placement ids.
constexpr const char* AdAppId = "6f1c2b7e-3d4a-4e8b-9c51-2a7d0e9f4b13";

void CreateServices(const AppContext& ctx) {
    platform::Platform& p = ctx.platform;
    if (!p.wallClock) p.wallClock = std::make_unique<platform::SystemWallClock>();
    // No desktop pop-ups from headless runs (tests, CI); the schedule file is kept all the same.
    if (!p.notifier && !ctx.settings.headless) {
        auto notifier = std::make_unique<platform::LibnotifyNotifier>("Navaz");
        if (!notifier->Available() && p.log)
            p.log->Warning("libnotify not found: reminders are kept in notifications.json but not shown");
        p.notifier = std::move(notifier);
    }
    if (!p.notifications)
        p.notifications = std::make_unique<platform::DesktopNotificationScheduler>(
            p.files->DataPath() / "notifications.json", *p.wallClock, p.notifier.get(), p.log.get());
    if (!p.ads) {
        using Mode = platform::StandInAdNetwork::Mode;
        const Mode mode = ctx.settings.ads == "off"      ? Mode::Off
                          : ctx.settings.ads == "nofill" ? Mode::NoFill
                                                         : Mode::On;
        p.ads = std::make_unique<platform::StandInAdNetwork>(mode);
    }
    if (!p.analytics)
        p.analytics = std::make_unique<platform::JsonLinesAnalytics>(p.files->DataPath() / "analytics.jsonl",
                                                                     *p.wallClock, true, p.log.get());
    if (!p.urlOpener) p.urlOpener = std::make_unique<platform::XdgUrlOpener>();
}

void Wire(const AppContext& ctx) {
    platform::Platform& p = ctx.platform;
    SaveSystem::SetDataFolder(p.files->DataPath());
    platform::Device* device = p.device.get();
    SaveSystem::SetDeviceIdProvider(
        [device] { return device ? device->DeviceUniqueIdentifier() : std::string(); });
    platform::Log* log = p.log.get();
    SaveSystem::SetLogger([log](std::string_view line) {
        if (log) log->Warning(line);
    });
    LocalNotif::Connect(p.notifications.get(), p.wallClock.get());
    AnalyticsBridge::Connect(p.analytics.get(), log);
    BrimoUtil::Connect(p.urlOpener.get(), log);
    AdsBridge::network = p.ads.get();
    AdsBridge::isInit = false;

    GameManager::services.clock = p.wallClock.get();
    GameManager::services.device = device;
    GameManager::services.log = log;
    GameManager::services.appVersion = device ? device->AppVersion() : "";
    platform::AudioEngine* audio = p.audio.get();
    GameManager::services.setGlobalVolume = [audio](float v) {
        if (audio) audio->SetListenerVolume(v);
    };
}

// The shared clips, as the sound manifest names their files.
void LoadSharedClips(const AppContext& ctx, ShareResource& share) {
    const std::filesystem::path fx = ctx.platform.files->AssetsPath() / "clips" / "fx";
    const std::pair<const char*, std::shared_ptr<const platform::AudioClip>*> clips[] = {
        {"level_up.ogg", &share.levelupAudioFx}, {"coins.ogg", &share.earnCoinsAudioFx},
        {"buy.ogg", &share.buyAudioClip},        {"alert.ogg", &share.alertAudioClip},
        {"play.ogg", &share.playAudioClip},      {"applause.ogg", &share.cheeringAudioClip},
    };
    for (const auto& [file, slot] : clips) {
        platform::AudioClipResult r = platform::AudioClip::LoadOggFile(fx / file);
        if (r)
            *slot = r.clip;
        else if (ctx.platform.log)
            ctx.platform.log->Warning(std::string("shared clip ") + file + ": " + r.error);
    }
}

} // namespace

void BuildProgression(AppContext& ctx) {
    CreateServices(ctx);
    Wire(ctx);
    engine::Scene& scene = ctx.scene;

    engine::Node& managers = scene.CreateNode("Progression");
    managers.AddComponent<ProgressionWiring>();
    managers.AddComponent<GameManager>();
    managers.AddComponent<LocalNotifPump>();
    auto& share = managers.AddComponent<ShareResource>();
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
    options.midi = ctx.platform.midi.get();
    ScreensScene screens = BuildScreens(scene, options);
    if (auto* standIn = dynamic_cast<platform::StandInAdNetwork*>(ctx.platform.ads.get())) {
        engine::Node* layer = ctx.overlay;
        if (!layer) layer = &engine::ui::CreateCanvas(scene, "AdCanvas", 250).GetNode();
        AdVideoOverlay::Build(*layer, *standIn);
    }

    const bool devMode = ctx.settings.devMode;
    MenuManager::seams.keyboardDevMode = [devMode] { return devMode; };
    engine::Node* pagesRoot = ctx.pages;
    MenuManager::seams.showInstrumentPanel = [] {
        if (OrgManager::instance) OrgManager::instance->ShowOrgPannel();
    };
    MenuManager::seams.collectPages = [&scene, pagesRoot](MenuManager& menu) {
        CollectPages(scene, menu, pagesRoot);
    };
    FadeSystem* fade = screens.fade;
    GameManager::seams.startupFade = [fade] {
        fade->ForceFadeIn();
        fade->FadeOut(0.5f);
    };
    GameManager::seams.showNewFeatures = [] { NewFeaturesWindow::showDialog(); };
}

} // namespace navaz
