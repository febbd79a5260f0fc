#include "app/AppContext.h"
#include "app/scene/AppScene.h"
#include "base/ServiceRegistry.h"
#include "persistence/GameManager.h"
#include "persistence/SaveSystem.h"
#include "platform/Platform.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/analytics/JsonLinesAnalytics.h"
#include "platform/notify/DesktopNotificationScheduler.h"
#include "recording/RecordClip.h"

namespace navaz {
namespace {

// The services that only the scene's parts use are made here, when the app has not made them
// already (a test may hand in its own).
void CreateMissing(const AppContext& ctx) {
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

template <class T> void ProvideIfMade(base::ServiceRegistry& services, const std::unique_ptr<T>& service) {
    if (service) services.Provide<T>(*service);
}

} // namespace

void BuildServices(AppContext& ctx) {
    CreateMissing(ctx);
    platform::Platform& p = ctx.platform;
    base::ServiceRegistry& services = ctx.services;

    // Every platform service, under its interface; a new one is one line here.
    ProvideIfMade(services, p.log);
    ProvideIfMade(services, p.files);
    ProvideIfMade(services, p.device);
    ProvideIfMade(services, p.textShaper);
    ProvideIfMade(services, p.audio);
    ProvideIfMade(services, p.midi);
    ProvideIfMade(services, p.wallClock);
    ProvideIfMade(services, p.notifications);
    ProvideIfMade(services, p.ads);
    ProvideIfMade(services, p.analytics);
    ProvideIfMade(services, p.urlOpener);
    ProvideIfMade(services, p.http);

    // What the static classes of the store, the songs and the progression take from it.
    platform::Device* device = p.device.get();
    platform::Log* log = p.log.get();
    auto& save = services.Emplace<SaveSystem::Wiring>();
    save.dataFolder = p.files->DataPath();
    save.deviceId = [device] { return device ? device->DeviceUniqueIdentifier() : std::string(); };
    save.log = [log](std::string_view line) {
        if (log) log->Warning(line);
    };
    services.Emplace<RecordClip::Wiring>().dataFolder = p.files->DataPath();
    auto& progression = services.Emplace<GameManager::Wiring>();
    progression.appVersion = device ? device->AppVersion() : "";
    platform::AudioEngine* audio = p.audio.get();
    progression.setGlobalVolume = [audio](float v) {
        if (audio) audio->SetListenerVolume(v);
    };
}

} // namespace navaz
