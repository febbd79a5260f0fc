// Two runs of the whole app, one after the other in one process, each with its own data folder
// and platform services. Nothing is reset between them: the second run's scene is built with
// its own services and must see none of the first's (whose services are gone by then).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "app/HeadlessApp.h"
#include "base/ServiceRegistry.h"
#include "bridges/AdsBridge.h"
#include "bridges/AnalyticsBridge.h"
#include "common/TempDir.h"
#include "engine/Scene.h"
#include "persistence/GameManager.h"
#include "persistence/SaveSystem.h"
#include "platform/notify/DesktopNotificationScheduler.h"
#include "recording/RecordClip.h"

namespace {

std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

navaz::AppSettings RunIn(const std::filesystem::path& root) {
    navaz::AppSettings s;
    s.dataDir = root / "data";
    s.cacheDir = root / "cache";
    s.headless = true;
    s.startScene = "App";
    return s;
}

} // namespace

TEST(SceneServices, ASecondAppInTheProcessSeesOnlyItsOwnServices) {
    TempDir first, second;
    std::ostringstream quiet;
    int coinsBefore = 0;
    {
        navaz::HeadlessApp app(RunIn(first.path), quiet);
        app.Step(90);
        coinsBefore = navaz::GameManager::coins();
        navaz::GameManager::EarnCoins(50, false);
        navaz::AnalyticsBridge::NewDesignEvent("FirstRun:Only");
        ASSERT_TRUE(navaz::AdsBridge::IsReady("MainVideo"));
    }

    navaz::HeadlessApp app(RunIn(second.path), quiet);
    app.Step(90);
    const std::filesystem::path data = second.path / "data";

    // The save store: the second run's own folder, a fresh record.
    EXPECT_EQ(navaz::SaveSystem::SavePath(), data / "gs.sv");
    EXPECT_EQ(navaz::GameManager::coins(), coinsBefore);
    EXPECT_EQ(navaz::GameManager::openCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(data / "gs.sv"));
    EXPECT_EQ(navaz::RecordClip::LocalFolder(), data / "localSongs");

    // Analytics: the second service is initialised too, and gets the second run's events only.
    navaz::AnalyticsBridge::NewDesignEvent("SecondRun:Only");
    const std::string secondLog = Read(data / "analytics.jsonl");
    EXPECT_NE(secondLog.find("\"kind\":\"init\""), std::string::npos) << secondLog;
    EXPECT_NE(secondLog.find("SecondRun:Only"), std::string::npos);
    EXPECT_EQ(secondLog.find("FirstRun:Only"), std::string::npos);
    EXPECT_EQ(Read(first.path / "data" / "analytics.jsonl").find("SecondRun:Only"), std::string::npos);

    // The reminder went to the second run's scheduler, the ads to its network.
    const auto* schedule =
        dynamic_cast<const platform::DesktopNotificationScheduler*>(app.GetPlatform().notifications.get());
    ASSERT_TRUE(schedule);
    EXPECT_EQ(schedule->Pending().size(), 1u);
    EXPECT_EQ(schedule->Channels().count("DefaultChannel"), 1u);
    EXPECT_TRUE(navaz::AdsBridge::IsReady("MainVideo"));
    EXPECT_EQ(base::ServiceRegistry::Current(), &app.GetScene().Services());
}
