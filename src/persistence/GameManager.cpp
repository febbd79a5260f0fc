/*
 * Holds the player's progress (coins, XP, level, lives, name, avatar and settings) as static
 * operations over the save store, so values are read from there on demand and setters save at
 * once. Coins, XP and level also tell their listeners the previous value. Lives are not counted by
 * a running timer: they are worked out from the time passed since a stored date whenever they are
 * read. Start-up loads the store before it counts the launch and compares versions. Clock, device,
 * log and interface hooks come from the current scene's registry and are tested before use.
 */
#include "persistence/GameManager.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "base/ServiceRegistry.h"
#include "engine/Time.h"
#include "persistence/LocalNotif.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/clock/WallClock.h"

namespace navaz {

const FormatCulture GameManager::formatCultureInfo{};

namespace {

// The current scene's, so that the static operations work without a GameManager too.
const GameManager::Wiring& Wires() {
    return base::ServiceRegistry::CurrentOrDefault<GameManager::Wiring>();
}
const GameManager::Seams& Links() {
    return base::ServiceRegistry::CurrentOrDefault<GameManager::Seams>();
}
const platform::WallClock* Clock() {
    return base::ServiceRegistry::FindCurrent<platform::WallClock>();
}
platform::Device* Device() {
    return base::ServiceRegistry::FindCurrent<platform::Device>();
}
platform::Log* Log() {
    return base::ServiceRegistry::FindCurrent<platform::Log>();
}

void StoreInt(std::string_view key, int value) {
    SaveSystem::SetInt(key, value);
    SaveSystem::Save();
}

void Call(const std::function<void(int)>& f, int v) {
    // Calling an empty std::function throws, so a hook nobody has set is skipped.
    if (f) f(v);
}

} // namespace

DateTime GameManager::UtcNow() {
    return Clock() ? DateTime::FromUnixSeconds(Clock()->UtcUnixSeconds())
                   : DateTime::FromTimePoint(std::chrono::system_clock::now());
}

DateTime GameManager::LocalNow() {
    // Without a registered clock there is no local offset to apply, and local time equals UTC.
    return Clock() ? DateTime::FromUnixSeconds(Clock()->LocalUnixSeconds()) : UtcNow();
}

void GameManager::OnCreate() {
    instance = this;
}

void GameManager::OnDestroy() {
    // If another GameManager has already taken over the pointer, destroying this one must not
    // clear it.
    if (instance == this) instance = nullptr;
}

void GameManager::Start() {
    RunStartup();
}

void GameManager::RunStartup() {
    if (Links().startAnalytics) Links().startAnalytics();
    // Has to come before the launch count, which adds one to the stored number.
    SaveSystem::Load();
    if (Device()) Device()->SetKeepAwake(true);
    openCount(openCount() + 1);
    if (Device()) Device()->SetTargetFrameRate(40);
    GetTime().targetFrameRate = 40;
    if (Links().startupFade) Links().startupFade();
    // Marked done only when a reminder was really scheduled, so a start without the catalogue
    // or the scheduler tries again next time instead of never reminding.
    if (!SaveSystem::GetBool(SaveKeys::firstDailyGiftNotif, false) && ScheduleDailyGiftReminder() >= 0) {
        SaveSystem::SetBool(SaveKeys::firstDailyGiftNotif, true);
        SaveSystem::Save();
    }
    // The stored version is overwritten only after the comparison; the other way round, no version
    // would ever count as new. A player still at level 1 gets no announcement.
    const float version = VersionNumber(Wires().appVersion);
    if (level() > 1 && SaveSystem::GetFloat(SaveKeys::lastVersion, 0) < version && Links().showNewFeatures)
        Links().showNewFeatures();
    SaveSystem::SetFloat(SaveKeys::lastVersion, version);
    SaveSystem::Save();
}

// Versions such as "1.4.2" have no single decimal reading; the leading "major.minor" is taken, so
// new features are announced for minor releases and patch releases stay quiet.
float GameManager::VersionNumber(const std::string& version) {
    size_t end = 0;
    bool point = false;
    while (end < version.size()) {
        const char c = version[end];
        if (c == '.' && !point)
            point = true;
        else if (c < '0' || c > '9')
            break;
        ++end;
    }
    std::string head = version.substr(0, end);
    // Text such as "2." or "2.beta" leaves a trailing point, which is dropped so that 2 is parsed.
    // With no leading number the result is 0.
    if (!head.empty() && head.back() == '.') head.pop_back();
    return formatCultureInfo.ParseFloat(head).value_or(0.0f);
}

int GameManager::coins() {
    return SaveSystem::GetInt(SaveKeys::coins,
                              ValueResources::instance ? ValueResources::instance->defaultCoins : 0);
}

void GameManager::coins(int value) {
    // Read before the store, because listeners receive the old balance and can get the new one
    // from coins().
    const int previous = coins();
    StoreInt(SaveKeys::coins, value);
    onChangeCoins.Invoke(previous);
}

int GameManager::xp() {
    return SaveSystem::GetInt(SaveKeys::xp, 0);
}

void GameManager::xp(int value) {
    const int previous = xp();
    if (Links().refreshPanelButtons && instance) Links().refreshPanelButtons(instance->rootOrg);
    StoreInt(SaveKeys::xp, value);
    onChangeXp.Invoke(previous);
}

int GameManager::level() {
    return SaveSystem::GetInt(SaveKeys::level, 1);
}

void GameManager::level(int value) {
    const int previous = level();
    StoreInt(SaveKeys::level, value);
    onChangeLevel.Invoke(previous);
}

int GameManager::score() {
    return SaveSystem::GetInt(SaveKeys::score, 0);
}
void GameManager::score(int value) {
    StoreInt(SaveKeys::score, value);
}

int GameManager::openCount() {
    return SaveSystem::GetInt(SaveKeys::openCount, 0);
}
void GameManager::openCount(int value) {
    StoreInt(SaveKeys::openCount, value);
}

DateTime GameManager::lastSeenGeneratedLife() {
    // A save without the date yields the smallest date, so the elapsed time is enormous and the
    // lives come out full. An unreadable date ends the same way.
    const std::string text = SaveSystem::GetString(SaveKeys::lastSeenGeneratedLife,
                                                   formatCultureInfo.FormatDate(DateTime::MinValue()));
    if (auto t = formatCultureInfo.ParseDate(text)) return *t;
    if (Log()) Log()->Warning("stored lastSeenGeneratedLife \"" + text + "\" unreadable; lives refill");
    return DateTime::MinValue();
}

void GameManager::lastSeenGeneratedLife(DateTime value) {
    SaveSystem::SetString(SaveKeys::lastSeenGeneratedLife, formatCultureInfo.FormatDate(value));
    SaveSystem::Save();
}

double GameManager::gneratedLifes() {
    // The result keeps its fraction: if a life takes 20 minutes, 50 minutes give 2.5. It is
    // negative when the clock has been set back behind the stored date.
    return double(UtcNow() - lastSeenGeneratedLife()) / 60.0 / lifeGenerateMins;
}

void GameManager::gneratedLifes(double value) {
    // Rounded to the second the stored date keeps, so reading the lives again finds the same progress.
    const auto back = int64_t(std::llround(value * lifeGenerateMins * 60.0));
    lastSeenGeneratedLife(UtcNow().AddSeconds(-back));
}

// Reading is not passive: whole lives earned since the stored date are moved into the stored
// count. With 1 stored and 2.5 generated, the result is 3 if the maximum allows, and 0.5 stays as
// progress toward the next.
int GameManager::life() {
    const int stored = SaveSystem::GetInt(SaveKeys::life, maxLife);
    const double g = gneratedLifes();
    // With the clock set back, nothing is credited and the stored date is left alone.
    if (!(g > 0)) return stored;
    const double whole = std::trunc(g);
    // The cap is applied while the sum is still a double, so a huge count from a very old date is
    // cut down before the cast to int.
    const int result = int(std::min<double>(maxLife, double(stored) + whole));
    // The date moves only when a whole life was credited; otherwise the fraction simply keeps
    // growing from the same date.
    if (whole >= 1) gneratedLifes(g - whole);
    StoreInt(SaveKeys::life, result);
    return result;
}

void GameManager::life(int value) {
    const int v = std::clamp(value, 0, maxLife);
    // Reaching the maximum restarts progress from now. Below it the date is untouched, so a partly
    // generated life is not lost when one is spent.
    if (v == maxLife) gneratedLifes(0);
    StoreInt(SaveKeys::life, v);
}

int64_t GameManager::nextGenerateLife() {
    const double g = gneratedLifes();
    const double w = std::trunc(g);
    // Seconds until the next whole life. With 2.25 generated and 20 minutes per life, 0.75 of a
    // life remains, which is 900 seconds.
    return std::llround((w - g + 1) * lifeGenerateMins * 60.0);
}

std::string GameManager::nickName() {
    // HasHey does not load by itself; a read before the start-up sequence must not replace a kept name.
    SaveSystem::Load();
    // The random guest name is drawn once and saved, so later reads return the same one.
    if (!SaveSystem::HasHey(SaveKeys::nickname)) {
        std::random_device rd;
        std::uniform_int_distribution<int> number(999, 9999998);
        SaveSystem::SetString(SaveKeys::nickname, "میهمان  " + std::to_string(number(rd)));
        SaveSystem::Save();
    }
    return SaveSystem::GetString(SaveKeys::nickname, "");
}

void GameManager::nickName(const std::string& value) {
    SaveSystem::SetString(SaveKeys::nickname, value);
    SaveSystem::Save();
}

Avatar GameManager::avatar() {
    Avatar fallback;
    if (ValueResources::instance && ValueResources::instance->defaultAvatar)
        fallback.data = ValueResources::instance->defaultAvatar->key;
    // The fallback goes through the same JSON parsing as a saved avatar, and each read refreshes
    // the cached copy.
    _avatar = Avatar::Pars(SaveSystem::GetString(SaveKeys::avatar, fallback.ToJson()), Log());
    return _avatar;
}

void GameManager::avatar(const Avatar& value) {
    _avatar = value;
    SaveSystem::SetString(SaveKeys::avatar, value.ToJson());
    SaveSystem::Save();
}

bool GameManager::_setting_intro_app_music() {
    return SaveSystem::GetBool(SaveKeys::settingIntroAppMusic, true);
}
void GameManager::_setting_intro_app_music(bool value) {
    SaveSystem::SetBool(SaveKeys::settingIntroAppMusic, value);
    SaveSystem::Save();
}

bool GameManager::_setting_keyEffect() {
    return SaveSystem::GetBool(SaveKeys::settingKeyEffect, true);
}
void GameManager::_setting_keyEffect(bool value) {
    SaveSystem::SetBool(SaveKeys::settingKeyEffect, value);
    SaveSystem::Save();
}

bool GameManager::HasCoins(int count) {
    const int c = coins();
    // A balance of -1 stands for unlimited coins, so it passes for any count.
    return c == -1 || c >= count;
}

bool GameManager::UseCoin(int count) {
    // Subtracting from -1 would destroy the unlimited mark, so this case leaves before any
    // arithmetic.
    if (coins() == -1) return true;
    if (!HasCoins(count)) return false;
    coins(coins() - count);
    if (Links().refreshMiniProfile) Links().refreshMiniProfile();
    return true;
}

void GameManager::EarnCoins(int count, bool effect) {
    // A grant of -1 makes the balance unlimited, and its effect is shown whatever the effect
    // argument says.
    if (count == -1) {
        Call(Links().showCoinEffect, 99999999);
        coins(-1);
    } else {
        // An unlimited balance stays as it is; adding 50 to -1 would turn it into 49 coins.
        if (coins() != -1) coins(coins() + count);
        if (effect) Call(Links().showCoinEffect, count);
    }
    if (Links().refreshMiniProfile) Links().refreshMiniProfile();
}

int GameManager::MaxXpOfLevel(int lvl) {
    if (!ValueResources::instance) return 0;
    return int(std::trunc(ValueResources::instance->levelToMaxXp.Evaluate(float(lvl))));
}

// Works on local copies and stores the outcome once, so a grant spanning several levels notifies
// listeners once. At 7 XP with a need of 10, a grant of 5 spends 3 on the level-up and leaves 2 XP
// in the next level. A negative grant changes nothing.
void GameManager::EarnXp(int count) {
    const int storedLevel = level();
    const int storedXp = xp();
    int newLevel = storedLevel, newXp = storedXp;
    // A level whose curve gives no need would level up on every point; it asks for one at least.
    int need = std::max(1, MaxXpOfLevel(newLevel));
    // Point by point as one XP at a time would go, without looping over a large grant.
    int64_t left = std::max(0, count);
    while (left > 0) {
        // Stored XP may already meet the need, for instance after the curve changed; the next
        // point then levels up, and the loop always makes progress.
        const int64_t toNext = std::max<int64_t>(1, int64_t(need) - newXp);
        if (left < toNext) {
            newXp += int(left);
            break;
        }
        left -= toNext;
        ++newLevel;
        newXp = 0;
        // The newly reached level's need applies: a player expects each level to ask its own amount.
        need = std::max(1, MaxXpOfLevel(newLevel));
    }
    if (newLevel != storedLevel) {
        // One call covers all levels gained, since Levelup reads the level when it runs and shows
        // the final one.
        if (instance) instance->Invoke([] { instance->Levelup(); }, 1.7);
        level(newLevel);
    }
    if (newXp != storedXp) xp(newXp);
    Call(Links().showXpEffect, count);
}

void GameManager::Levelup() {
    Call(Links().showLevelupPanel, level());
}

void GameManager::RefreshDailyGiftLocalNotif() {
    ScheduleDailyGiftReminder();
}

int GameManager::ScheduleDailyGiftReminder() {
    const ValueResources* v = ValueResources::instance;
    if (!v) {
        if (Log()) Log()->Warning("daily-gift reminder not scheduled: no catalogue loaded");
        // RunStartup takes a negative result as not scheduled and leaves its flag unset.
        return -1;
    }
    return LocalNotif::Show(LocalNow().AddSeconds(86400), v->dailyGift_notif_title, v->dailyGift_notif_desc);
}

void GameManager::RunProcess(engine::Routine routine) {
    if (!instance) {
        if (Log()) Log()->Error("RunProcess before GameManager exists; routine dropped");
        return;
    }
    instance->StartRoutine(std::move(routine));
}

void GameManager::AppVolumeMode_High() {
    if (Wires().setGlobalVolume) Wires().setGlobalVolume(1.0f);
}

void GameManager::AppVolumeMode_Low() {
    // The earlier volume is not remembered; AppVolumeMode_High sets full volume whatever was in
    // force before.
    if (Wires().setGlobalVolume) Wires().setGlobalVolume(0.3f);
}

} // namespace navaz
