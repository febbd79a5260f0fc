// The online client in the real headless app, as a player meets it when the network is down
// or the service hangs: the Persian toast shows and the loading overlay closes.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LoopbackPeer.h"
#include "ServiceProcess.h"
#include "app/HeadlessApp.h"
#include "base/ServiceRegistry.h"
#include "common/LiveApp.h"
#include "common/TempDir.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Text.h"
#include "online/OrgNetworkManager.h"
#include "persistence/OnlineTimer.h"
#include "screens/LoadingSystem.h"

namespace {

// A loopback port with nobody listening on it.
int ClosedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

struct OnlineApp : ::testing::Test {
    TempDir dir{"online-app"};
    std::unique_ptr<navaz::HeadlessApp> app;

    void Launch(const std::string& url, const std::string& apiKey = "test-key-0123456789") {
        app = std::make_unique<navaz::HeadlessApp>(live::ServiceSettings(dir, url, apiKey, 1));
    }

    // Frames of about a millisecond of real time each, until `done`.
    bool StepUntil(const std::function<bool()>& done, double seconds = 20) {
        return live::StepUntil(*app, done, seconds);
    }

    bool ToastShown(const std::string& raw) { return live::ToastShown(app->GetScene(), raw); }
};

TEST_F(OnlineApp, ADeadNetworkAtStartUpShowsTheConnectionToast) {
    Launch("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    EXPECT_TRUE(StepUntil([&] { return ToastShown("اینترنت در دسترس نیست."); }));
    EXPECT_FALSE(navaz::OrgNetworkManager::isLogin());
}

TEST_F(OnlineApp, AServiceThatNeverAnswersLetsTheLoadingOverlayClose) {
    LoopbackPeer silent(LoopbackPeer::Mode::Silent);
    Launch(silent.Url());
    app->Step(2);
    ASSERT_TRUE(navaz::LoadingSystem::p);
    // A page's call under the overlay, as the song lists make theirs.
    bool failed = false;
    navaz::LoadingSystem::p->Loading(navaz::OrgNetworkManager::IECallApi(
        navaz::ApiRequest("RemoteParams"), {}, [&](const std::string&) { failed = true; }, false, false, true,
        -1));
    app->Step(1);
    EXPECT_TRUE(navaz::LoadingSystem::p->Shown());
    ASSERT_TRUE(StepUntil([&] { return !navaz::LoadingSystem::p->Shown(); }));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(StepUntil([&] { return ToastShown("اینترنت در دسترس نیست."); }));
}

// The app's own start-up against a real service: the player is logged in, the main menu finds
// that in the registry, and the online timers count on the service's clock from then on.
TEST_F(OnlineApp, AfterTheStartUpLoginTheTimersReadTheServiceClock) {
    servicetest::ServiceProcess service(dir / "service");
    ASSERT_TRUE(service.Start());
    Launch("http://127.0.0.1:" + std::to_string(service.Port()) + "/", service.Key());
    app->Step(1); // the "App" scene stands, its start-up login sent
    auto& timer = app->GetScene().CreateNode("FreeCoinTimer").AddComponent<navaz::OnlineTimer>();
    timer.key = "test";
    EXPECT_FALSE(timer.IsActive()) << "nobody is logged in before the answer";
    ASSERT_TRUE(StepUntil([] { return navaz::OrgNetworkManager::accountId() != 0; }));
    const navaz::LoginState* login = app->GetScene().Services().Find<navaz::LoginState>();
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->isLogin);
    EXPECT_GT(login->accountId, 0);
    EXPECT_TRUE(timer.IsActive());
    EXPECT_EQ(timer.GetNow(), navaz::OrgNetworkManager::serverOnlineTimeNow());
    app.reset();
}

} // namespace
