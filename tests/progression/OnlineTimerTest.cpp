#include "persistence/OnlineTimer.h"
#include "ProgressionFixture.h"

using navaz::DateTime;
using navaz::OnlineTimer;

namespace {

struct OnlineTimerTest : ProgressionFixture {
    bool loggedIn = false;
    DateTime serverNow = DateTime::FromCivil(2025, 1, 1, 12, 0, 0);
    OnlineTimer* timer = nullptr;

    // One run of the app with the free-coin timer on the menu.
    void Start(bool offline) {
        NewWorld();
        auto& online = Services().Get<OnlineTimer::Seams>();
        online.isLogin = [this] { return loggedIn; };
        online.serverOnlineTimeNow = [this] { return serverNow; };
        timer = &world->GetScene().CreateNode("FreeCoinTimer").AddComponent<OnlineTimer>();
        timer->key = "freeCoin";
        timer->offline = offline;
        timer->firstTimerValue = 3600;
    }
    // Runs the app for `seconds` of real time; the wall clocks move with it.
    void RunFor(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.025) {
            world->Step();
            clock.Advance(0);
        }
        clock.Advance(int64_t(seconds));
        serverNow = serverNow.AddSeconds(int64_t(seconds));
    }
    void Quit() { world->SendApplicationQuit(); }
};

} // namespace

TEST_F(OnlineTimerTest, CountsTheTimeTheAppWasClosed) {
    Start(true);
    RunFor(1.1);
    ASSERT_TRUE(timer->isInit);
    timer->ResetTimer();
    EXPECT_EQ(timer->elapsedTime, 0);
    RunFor(600);
    EXPECT_NEAR(timer->elapsedTime, 600, 0.1);
    Quit();

    clock.Advance(50 * 60);
    Start(true);
    EXPECT_EQ(timer->elapsedTime, 0); // not restored yet
    RunFor(1.1);
    ASSERT_TRUE(timer->isInit);
    EXPECT_NEAR(timer->elapsedTime, 3600, 1.5);
}

TEST_F(OnlineTimerTest, ALoggedInTimerIgnoresThePhonesClock) {
    loggedIn = true;
    Start(false);
    RunFor(1.1);
    timer->ResetTimer();
    Quit();
    // The player moves the phone a day ahead; the service's clock moved one minute.
    clock.Advance(86400);
    serverNow = serverNow.AddSeconds(60);
    Start(false);
    RunFor(1.1);
    EXPECT_NEAR(timer->elapsedTime, 61, 1.5);
}

TEST_F(OnlineTimerTest, BeforeItIsRestoredOrWhileInactiveItIgnoresReset) {
    Start(true);
    RunFor(0.5);
    timer->ResetTimer(); // the first second: nothing is restored yet
    EXPECT_FALSE(timer->isInit);
    EXPECT_FALSE(navaz::SaveSystem::HasHey(timer->TimerKey()));
    RunFor(0.7);
    // Never saved: starts from firstTimerValue, with no closed-app time.
    EXPECT_NEAR(timer->elapsedTime, 3600, 0.5);

    // Not logged in and not offline: inactive, counts nothing, restores nothing.
    Start(false);
    RunFor(5);
    EXPECT_FALSE(timer->isInit);
    EXPECT_EQ(timer->elapsedTime, 0);
    // A login starts it within a second.
    loggedIn = true;
    RunFor(1.1);
    EXPECT_TRUE(timer->isInit);
}

TEST_F(OnlineTimerTest, AKilledRunCountsFromTheLastSave) {
    Start(true);
    RunFor(1.1);
    timer->ResetTimer();
    RunFor(300);
    // No quit hook: the system killed the app in the background.
    clock.Advance(100);
    Start(true);
    RunFor(1.1);
    EXPECT_NEAR(timer->elapsedTime, 401, 1.5);
}
