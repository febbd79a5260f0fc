/*
 * Schedules, cancels and shows reminders through the notification scheduler and wall clock found
 * in the current registry at each call. Both Show overloads and Remove run Init first, so callers
 * need no set-up call; Poll skips it. The date-time overload turns its argument into a delay and
 * hands that to the other one.
 */
#include "persistence/LocalNotif.h"

#include "base/ServiceRegistry.h"
#include "platform/clock/WallClock.h"

namespace navaz {

const platform::NotificationChannel LocalNotif::_channel{ChannelId,
                                                         "Default Channel",
                                                         "Generic notifications",
                                                         platform::NotificationImportance::High,
                                                         false,
                                                         false,
                                                         false,
                                                         false};

namespace {

platform::NotificationScheduler* Scheduler() {
    return base::ServiceRegistry::FindCurrent<platform::NotificationScheduler>();
}
const platform::WallClock* Clock() {
    return base::ServiceRegistry::FindCurrent<platform::WallClock>();
}

} // namespace

void LocalNotif::Init() {
    base::ServiceRegistry::ForgetIfStale(inited, initedUnder);
    platform::NotificationScheduler* scheduler = Scheduler();
    // Without a scheduler inited stays false, so a later call can still register the channel.
    if (inited || !scheduler) return;
    scheduler->RegisterChannel(_channel);
    scheduler->CancelAllDisplayed();
    inited = true;
}

int LocalNotif::Show(DateTime time, const std::string& title, const std::string& message) {
    Init();
    const platform::WallClock* clock = Clock();
    if (!clock) return -1;
    // The argument is a local date-time, so it is compared with local time. Only the difference
    // goes on: a time 90 seconds ahead becomes UTC now + 90.
    const DateTime now = DateTime::FromUnixSeconds(clock->LocalUnixSeconds());
    // A time equal to now is refused as well.
    if (time <= now) return -1;
    return Show(time - now, title, message);
}

int LocalNotif::Show(int64_t afterSeconds, const std::string& title, const std::string& message) {
    Init();
    platform::NotificationScheduler* scheduler = Scheduler();
    const platform::WallClock* clock = Clock();
    // Covers direct callers and the other overload, which has checked only the clock.
    if (!scheduler || !clock) return -1;
    return scheduler->Schedule(clock->UtcUnixSeconds() + afterSeconds, ChannelId, title, message, SmallIcon);
}

void LocalNotif::Remove(int id) {
    Init();
    if (platform::NotificationScheduler* scheduler = Scheduler()) scheduler->Cancel(id);
}

void LocalNotif::Poll() {
    if (platform::NotificationScheduler* scheduler = Scheduler()) scheduler->Poll();
}

} // namespace navaz
