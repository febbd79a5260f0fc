/*
 * Runs GameManager's static interface for coins, xp, lives, profile, settings and startup against
 * the fixture's temporary store and manual clocks. Calls to the visual seams land in the fixture's
 * effects list, while Listened records the change events, so a test can compare both with the
 * stored values. NewWorld stands for a restart: what a test reads after it has come back from the
 * save file. Startup work needs a frame, so tests of it adjust the wiring after NewWorld and
 * before Frames.
 */
#include <regex>

#include "ProgressionFixture.h"
#include "persistence/LocalNotif.h"
#include "persistence/SaveKeys.h"
#include "platform/notify/DesktopNotificationScheduler.h"

using navaz::GameManager;
using navaz::SaveKeys;
using navaz::SaveSystem;

namespace {

// Records change events in the order they arrive. The events are reached statically and outlive a
// test, and the listeners capture this, so the destructor must remove them; a copy or move would
// leave them pointing at the old object.
struct Listened {
    std::vector<std::string> calls;
    engine::ListenerId ids[3] = {};
    Listened() {
        ids[0] = GameManager::onChangeCoins.AddListener(
            [this](int p) { calls.push_back("coins " + std::to_string(p)); });
        ids[1] = GameManager::onChangeXp.AddListener(
            [this](int p) { calls.push_back("xp " + std::to_string(p)); });
        ids[2] = GameManager::onChangeLevel.AddListener(
            [this](int p) { calls.push_back("level " + std::to_string(p)); });
    }
    ~Listened() {
        GameManager::onChangeCoins.RemoveListener(ids[0]);
        GameManager::onChangeXp.RemoveListener(ids[1]);
        GameManager::onChangeLevel.RemoveListener(ids[2]);
    }
};

} // namespace

using GameManagerTest = ProgressionFixture;

// A balance of -1 means unlimited: spending 50 and earning 20 both leave it at -1, and the restart
// keeps it. The effect still shows the 20 that was earned.
TEST_F(GameManagerTest, UnlimitedCoinsStayUnlimited) {
    EXPECT_EQ(GameManager::coins(), 100); // the catalogue's starting coins
    GameManager::EarnCoins(-1, false);
    EXPECT_EQ(GameManager::coins(), -1);
    EXPECT_TRUE(GameManager::HasCoins(1000000));
    EXPECT_TRUE(GameManager::UseCoin(50));
    GameManager::EarnCoins(20, true);
    EXPECT_EQ(GameManager::coins(), -1);
    EXPECT_EQ(effects, (std::vector<std::string>{"coins 99999999", "coins 20"}));
    NewWorld();
    EXPECT_EQ(GameManager::coins(), -1);
}

TEST_F(GameManagerTest, SpendingAndEarningCoins) {
    Listened events;
    EXPECT_FALSE(GameManager::UseCoin(101));
    EXPECT_EQ(GameManager::coins(), 100);
    EXPECT_TRUE(GameManager::UseCoin(30));
    GameManager::EarnCoins(5, false);
    GameManager::EarnCoins(0, true);
    EXPECT_EQ(GameManager::coins(), 75);
    // The balance goes 100 - 30 + 5 + 0 = 75. Four calls leave three events, and the effect list
    // holds just the 0 of the last call, since the 5 was earned with the effect switched off.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"coins 100", "coins 70", "coins 75"}));
    EXPECT_EQ(effects, std::vector<std::string>{"coins 0"});
}

TEST_F(GameManagerTest, EarnXpCarriesTheExcessIntoTheNextLevel) {
    // Written straight to the store: level 1 needs 10 xp in the fixture's catalogue, so 8 + 5 = 13
    // gives level 2 with 3 left over.
    SaveSystem::SetInt(SaveKeys::xp, 8);
    Listened events;
    GameManager::EarnXp(5);
    EXPECT_EQ(GameManager::level(), 2);
    EXPECT_EQ(GameManager::xp(), 3);
    // Listeners receive the values from before the change, level 1 and xp 8, although level 2 and
    // xp 3 are in place by the time the call returns.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"level 1", "xp 8"}));
    EXPECT_EQ(effects, std::vector<std::string>{"xp 5"});
    // The level-up panel comes 1.7 s of game time later, for the level stored then.
    Frames(67); // 1.675 s
    EXPECT_EQ(effects.size(), 1u);
    // 69 frames of 25 ms make 1.725 s, just past the delay.
    Frames(2);
    EXPECT_EQ(effects, (std::vector<std::string>{"xp 5", "levelup 2"}));

    // Each level asks its own need: from 3 of 20 at level 2, 60 more is 17 to level 3, 30 to level 4, 13
    // left.
    GameManager::EarnXp(60);
    // The catalogue has no key for level 3. Its need of 30 lies on the line between the keys 2 ->
    // 20 and 10 -> 100: 20 + 80 / 8.
    EXPECT_EQ(GameManager::level(), 4);
    EXPECT_EQ(GameManager::xp(), 13);
}

TEST_F(GameManagerTest, EarnXpOfNothingOnlyShowsTheEffect) {
    Listened events;
    GameManager::EarnXp(0);
    GameManager::EarnXp(-3);
    EXPECT_TRUE(events.calls.empty());
    // Zero and negative amounts reach the effect unchanged but leave xp, level and listeners
    // alone.
    EXPECT_EQ(effects, (std::vector<std::string>{"xp 0", "xp -3"}));
    EXPECT_EQ(GameManager::xp(), 0);
    EXPECT_EQ(GameManager::level(), 1);
}

TEST_F(GameManagerTest, LivesRegenerateOnUtcTime) {
    // First start: the clock origin is the smallest date, so the lives are full.
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::lastSeenGeneratedLife, "absent"), "absent");
    EXPECT_EQ(GameManager::life(), 3);
    // Reading the lives stores them, also when nothing changed.
    NewWorld();
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::life, "absent"), "3");

    // A life takes 900 s and three is the maximum. In the first row 40 minutes are 2400 s = 2 *
    // 900 + 600: two lives are added, 600 s stay as progress and 300 s remain to the next.
    struct Case {
        int stored;
        int64_t minutesSinceOrigin;
        int life;
        int64_t progressSeconds; // of the next life, after the read
        int64_t nextLifeSeconds;
    } cases[] = {
        {1, 40, 3, 600, 300}, // 40 minutes from 1 life: 3, and 10 minutes of progress
        {1, 14, 1, 840, 60},     {0, 15, 1, 0, 900},
        {2, 29, 3, 840, 60},     {3, 24 * 60, 3, 0, 900}, // a day at full lives keeps only the fraction
        {0, -30, 0, -1800, 900},                          // a clock set back gives nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutesSinceOrigin);
        SaveSystem::SetInt(SaveKeys::life, c.stored);
        // Puts the origin of the count in the past; the negative row puts it 30 minutes into the
        // future.
        GameManager::lastSeenGeneratedLife(GameManager::UtcNow().AddSeconds(-c.minutesSinceOrigin * 60));
        EXPECT_EQ(GameManager::life(), c.life);
        // The read moves the origin forward by whole lives, so the remainder survives: 29 minutes
        // are 1740 s, and after one life 840 s are still counted.
        EXPECT_EQ(GameManager::UtcNow() - GameManager::lastSeenGeneratedLife(), c.progressSeconds);
        EXPECT_EQ(GameManager::nextGenerateLife(), c.nextLifeSeconds);
        // Reading again at the same moment changes nothing.
        EXPECT_EQ(GameManager::life(), c.life);
        // Were the origin not moved together with the lives, this second read would grant the same
        // lives again.
        EXPECT_EQ(GameManager::UtcNow() - GameManager::lastSeenGeneratedLife(), c.progressSeconds);
    }
}

TEST_F(GameManagerTest, WrittenLivesAreClampedAndFullRestartsTheClock) {
    GameManager::lastSeenGeneratedLife(GameManager::UtcNow().AddSeconds(-7 * 60));
    GameManager::life(-2);
    // The default of -99 cannot be confused with a clamped 0, so a missing entry would fail here.
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::life, -99), 0);
    // Writing a number below the maximum keeps the seven minutes already gathered; writing a full
    // set, as below, drops them.
    EXPECT_EQ(GameManager::UtcNow() - GameManager::lastSeenGeneratedLife(), 7 * 60);
    GameManager::life(7);
    EXPECT_EQ(SaveSystem::GetInt(SaveKeys::life, -99), 3);
    EXPECT_EQ(GameManager::lastSeenGeneratedLife(), GameManager::UtcNow());
    // Kept in the en-US date form.
    EXPECT_TRUE(std::regex_match(SaveSystem::GetString(SaveKeys::lastSeenGeneratedLife, ""),
                                 std::regex(R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2} (AM|PM))")));
}

TEST_F(GameManagerTest, NicknameIsGeneratedOnceAndAvatarDefaultsToTheCatalogue) {
    const std::string nick = GameManager::nickName();
    ASSERT_EQ(nick.rfind("میهمان  ", 0), 0u);
    // Size and substr both count bytes, so the UTF-8 prefix is cut off exactly and the digits
    // remain.
    const long number = std::stol(nick.substr(std::string("میهمان  ").size()));
    EXPECT_GE(number, 999);
    EXPECT_LT(number, 9999999);
    NewWorld();
    EXPECT_EQ(GameManager::nickName(), nick);

    navaz::Avatar a = GameManager::avatar();
    EXPECT_EQ(a.type, navaz::Avatar::Type::Inner);
    EXPECT_EQ(a.data, "avatar_tar");
    GameManager::avatar(navaz::Avatar{navaz::Avatar::Type::Inner, "avatar_setar"});
    NewWorld();
    EXPECT_EQ(GameManager::avatar().data, "avatar_setar");
    // A damaged avatar text falls back instead of failing the reader.
    SaveSystem::SetString(SaveKeys::avatar, "{not json");
    // The fallback here is a default-constructed Avatar.
    EXPECT_EQ(GameManager::avatar(), navaz::Avatar{});
}

TEST_F(GameManagerTest, SettingsDefaultOnAndPersist) {
    EXPECT_TRUE(GameManager::_setting_intro_app_music());
    EXPECT_TRUE(GameManager::_setting_keyEffect());
    GameManager::_setting_keyEffect(false);
    NewWorld();
    EXPECT_FALSE(GameManager::_setting_keyEffect());
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::settingKeyEffect, ""), "False");
    EXPECT_TRUE(GameManager::_setting_intro_app_music());
}

TEST_F(GameManagerTest, VolumeModes) {
    std::vector<float> volumes;
    Wiring().setGlobalVolume = [&](float v) { volumes.push_back(v); };
    GameManager::AppVolumeMode_Low();
    GameManager::AppVolumeMode_High();
    EXPECT_EQ(volumes, (std::vector<float>{0.3f, 1.0f}));
}

TEST_F(GameManagerTest, StartupCountsOpensSchedulesTheFirstReminderAndAnnouncesNewVersions) {
    platform::DesktopNotificationScheduler scheduler(dir.path / "notifications.json", clock, nullptr,
                                                     nullptr);
    this->scheduler = &scheduler;
    int newFeatures = 0, fades = 0;
    // Starts the app once with the given version. NewWorld builds fresh services with version
    // 1.2.0, so version and seams have to be replaced after it and before the frame in which
    // startup runs.
    auto run = [&](const std::string& version) {
        NewWorld();
        Wiring().appVersion = version;
        Seams().showNewFeatures = [&] { ++newFeatures; };
        Seams().startupFade = [&] { ++fades; };
        Frames(1);
    };
    run("1.2.0");
    // The world from SetUp never got a frame, so it did not count as an open.
    EXPECT_EQ(GameManager::openCount(), 1);
    EXPECT_EQ(world->GetTime().targetFrameRate, 40);
    ASSERT_EQ(scheduler.Pending().size(), 1u);
    EXPECT_EQ(scheduler.Pending()[0].fireAtUtc, clock.UtcUnixSeconds() + 86400);
    EXPECT_EQ(scheduler.Pending()[0].title, "هدیه روزانه");
    // The version is kept as a float of major and minor: 1.2.0 becomes 1.2. In the same way 1.4.7
    // equals the stored 1.4 and is not new.
    EXPECT_FLOAT_EQ(SaveSystem::GetFloat(SaveKeys::lastVersion, 0), 1.2f);

    // The newFeatures column is a running total over the runs. The second row expects nothing
    // because the level 1 run before it already stored 1.3.
    struct Case {
        int level;
        const char* version;
        int newFeatures;
    } cases[] = {
        {1, "1.3.0", 0},                  // level 1 never sees it
        {2, "1.3.0", 0},                  // not grown since the last start
        {2, "1.4", 1},   {2, "1.4.7", 1}, // a patch release stays quiet
        {3, "2.0.1", 2},
    };
    for (const auto& c : cases) {
        SaveSystem::SetInt(SaveKeys::level, c.level);
        // The next run reads the store from its file, so the level has to be written out first.
        SaveSystem::Save();
        run(c.version);
        EXPECT_EQ(newFeatures, c.newFeatures) << c.version;
    }
    EXPECT_EQ(GameManager::openCount(), 6);
    EXPECT_EQ(fades, 6);
    EXPECT_EQ(scheduler.Pending().size(), 1u); // the first reminder only once
}

TEST_F(GameManagerTest, RunProcessOutlivesItsCaller) {
    bool finished = false;
    struct Caller {
        static engine::Routine Work(bool& done) {
            // The routine holds a reference to the caller's flag, which must live until the wait
            // is over. Five frames are 0.125 s, enough for the 0.1 s wait.
            co_await engine::WaitForSeconds(0.1);
            done = true;
        }
    };
    engine::Node& screen = world->GetScene().CreateNode("Screen");
    GameManager::RunProcess(Caller::Work(finished));
    screen.SetActive(false);
    Frames(5);
    EXPECT_TRUE(finished);
}

TEST_F(GameManagerTest, AStartWithoutTheCatalogueTriesTheFirstReminderAgainLater) {
    platform::DesktopNotificationScheduler scheduler(dir.path / "notifications.json", clock, nullptr,
                                                     nullptr);
    this->scheduler = &scheduler;
    NewWorld();
    // Has to come after NewWorld, which publishes the catalogue, and before the first frame, which
    // looks for it.
    navaz::ValueResources::instance = nullptr;
    Frames(1);
    EXPECT_TRUE(scheduler.Pending().empty());
    // The flag must stay unset when nothing was scheduled; otherwise the next start would skip the
    // reminder for good.
    EXPECT_FALSE(SaveSystem::GetBool(SaveKeys::firstDailyGiftNotif, false));
    navaz::ValueResources::instance = &catalogue;
    NewWorld();
    Frames(1);
    ASSERT_EQ(scheduler.Pending().size(), 1u);
    EXPECT_EQ(scheduler.Pending()[0].text, "هدیه امروز شما آماده است");
    EXPECT_TRUE(SaveSystem::GetBool(SaveKeys::firstDailyGiftNotif, false));
}
