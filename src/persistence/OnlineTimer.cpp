/*
 * Loads a saved seconds count, adds the time since it was last stored, then counts on every frame
 * while active. Update attempts the load about once a second until the timer is active; isInit
 * marks it done and guards counting, resetting and saving.
 */
#include "persistence/OnlineTimer.h"

#include "base/ServiceRegistry.h"
#include "engine/Time.h"
#include "persistence/GameManager.h"
#include "persistence/SaveSystem.h"
#include "platform/Log.h"

namespace navaz {

bool OnlineTimer::IsLogin() const {
    const Seams* links = Services().Find<Seams>();
    return links && links->isLogin && links->isLogin();
}

bool OnlineTimer::IsActive() const {
    return IsLogin() || offline;
}

DateTime OnlineTimer::GetNow() const {
    const Seams* links = Services().Find<Seams>();
    // The order matters: links is dereferenced only after IsLogin has shown it is not null.
    if (!IsLogin() || offline || !links->serverOnlineTimeNow) return GameManager::LocalNow();
    return links->serverOnlineTimeNow();
}

void OnlineTimer::Update() {
    const engine::Time& time = GetTime();
    t += time.deltaTime;
    if (t > 1.0f) {
        OneSecondStep();
        t = 0;
    }
    if (IsActive() && isInit) elapsedTime += time.unscaledDeltaTime;
}

void OnlineTimer::OneSecondStep() {
    if (!IsActive() || isInit) return;
    isInit = true;
    const auto& culture = GameManager::formatCultureInfo;
    const DateTime now = GetNow();
    const double stored = SaveSystem::GetDouble(TimerKey(), double(firstTimerValue));
    // With no stored exit time the default is now, so the gap is zero.
    const std::string exitText = SaveSystem::GetString(ExitTimeKey(), culture.FormatDate(now));
    // An unreadable exit time counts no closed-app time rather than an absurd amount.
    const auto parsed = culture.ParseDate(exitText);
    platform::Log* log = Services().Find<platform::Log>();
    if (!parsed && log) log->Warning("timer " + key + ": stored exit time \"" + exitText + "\" unreadable");
    const DateTime exit = parsed.value_or(now);
    // With 100 stored and an exit time 60 seconds ago, counting resumes at 160.
    elapsedTime = stored + double(now - exit);
}

void OnlineTimer::Store() {
    // Both values belong together, since the next load adds the time passed since this exit time
    // to this count.
    SaveSystem::SetDouble(TimerKey(), elapsedTime);
    SaveSystem::SetString(ExitTimeKey(), GameManager::formatCultureInfo.FormatDate(GetNow()));
    SaveSystem::Save();
}

void OnlineTimer::ResetTimer() {
    if (!IsActive() || !isInit) return;
    elapsedTime = 0;
    Store();
}

void OnlineTimer::OnApplicationQuit() {
    // Saving before the load would overwrite the stored count with the initial zero.
    if (IsActive() && isInit) Store();
}

} // namespace navaz
