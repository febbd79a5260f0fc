#pragma once
// The player's economy and identity (coins, XP, level, score, lives, settings, nickname, avatar),
// the app's start-up sequence, the two volume modes and routines for callers that cannot run
// their own. Every value lives in the save store and is saved as soon as it changes.
// Main thread only; listeners run inside the setter that raised them, after the save.
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "persistence/Avatar.h"
#include "persistence/DateTime.h"
#include "persistence/FormatCulture.h"

namespace engine {
class Node;
}

namespace navaz {

class GameManager : public engine::Component {
  public:
    // One int argument; listeners may unsubscribe while it is raised.
    using INT = engine::Event<int>;

    static inline GameManager* instance = nullptr;
    static const FormatCulture formatCultureInfo;
    // Raised after the new value is stored, with the value before the change.
    static inline INT onChangeCoins, onChangeXp, onChangeLevel;
    static inline Avatar _avatar;

    engine::Node* rootOrg = nullptr;
    float audioDelay = 0;

    static constexpr int maxLife = 3;
    static constexpr int lifeGenerateMins = 15;

    // What GameManager takes from the scene's registry (see docs/engine.md), besides the
    // platform's WallClock, Device and Log: the static operations use the current scene's.
    // Without them the system clock is used and nothing else happens.
    struct Wiring {
        // The audio listener's global volume, 0 to 1.
        std::function<void(float)> setGlobalVolume;
        std::string appVersion;
    };

    // Calls into later subsystems, in the scene's registry; each does nothing until the
    // subsystem that answers it fills it in when the scene is built.
    struct Seams {
        std::function<void()> startAnalytics;                   // the analytics service starts
        std::function<void(int)> showCoinEffect;                // the coin pop-up
        std::function<void(int)> showXpEffect;                  // the XP pop-up
        std::function<void(int)> showLevelupPanel;              // the level-up panel for a level
        std::function<void()> refreshMiniProfile;               // the mini profile redraws
        std::function<void(engine::Node*)> refreshPanelButtons; // Refresh(false) on the panel's item buttons
        std::function<void()> startupFade;                      // opaque at once, then out at speed 0.5
        std::function<void()> showNewFeatures;                  // the new-features window
    };

    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;

    // Persisted properties.
    static int coins();
    static void coins(int value);
    static int xp();
    static void xp(int value);
    static int level();
    static void level(int value);
    static int score();
    static void score(int value);
    static int life();
    static void life(int value);
    static DateTime lastSeenGeneratedLife();
    static void lastSeenGeneratedLife(DateTime value);
    static int openCount();
    static void openCount(int value);
    static std::string nickName();
    static void nickName(const std::string& value);
    static Avatar avatar();
    static void avatar(const Avatar& value);
    static bool _setting_intro_app_music();
    static void _setting_intro_app_music(bool value);
    static bool _setting_keyEffect();
    static void _setting_keyEffect(bool value);

    // Lives accrued since lastSeenGeneratedLife, and setting that accrual.
    static double gneratedLifes();
    static void gneratedLifes(double value);
    // Seconds until the next whole life.
    static int64_t nextGenerateLife();

    static bool HasCoins(int count);
    static bool UseCoin(int count);
    static void EarnCoins(int count, bool effect);
    static void EarnXp(int count);
    // XP needed to finish `level`: the curve's value, truncated.
    static int MaxXpOfLevel(int level);
    void Levelup();
    static void RefreshDailyGiftLocalNotif();
    // The reminder's id, or -1 when none could be scheduled.
    static int ScheduleDailyGiftReminder();
    static void RunProcess(engine::Routine routine);
    static void AppVolumeMode_High();
    static void AppVolumeMode_Low();

    // The version text as the decimal number the save store keeps: the leading "major.minor".
    static float VersionNumber(const std::string& version);

    // The start-up sequence; Start runs it, tests call it on a fresh store.
    void RunStartup();

    static DateTime UtcNow();
    static DateTime LocalNow();
};

} // namespace navaz
