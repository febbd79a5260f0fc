#include "persistence/LocalNotif.h"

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

void LocalNotif::Connect(platform::NotificationScheduler* s, const platform::WallClock* c) {
    scheduler = s;
    clock = c;
    inited = false;
}

void LocalNotif::Init() {
    if (inited || !scheduler) return;
    scheduler->RegisterChannel(_channel);
    scheduler->CancelAllDisplayed();
    inited = true;
}

int LocalNotif::Show(DateTime time, const std::string& title, const std::string& message) {
    if (!inited) Init();
    if (!clock) return -1;
    const DateTime now = DateTime::FromUnixSeconds(clock->LocalUnixSeconds());
    if (time <= now) return -1;
    return Show(time - now, title, message);
}

int LocalNotif::Show(int64_t afterSeconds, const std::string& title, const std::string& message) {
    if (!inited) Init();
    if (!scheduler || !clock) return -1;
    return scheduler->Schedule(clock->UtcUnixSeconds() + afterSeconds, ChannelId, title, message, SmallIcon);
}

void LocalNotif::Remove(int id) {
    if (!inited) Init();
    if (scheduler) scheduler->Cancel(id);
}

void LocalNotif::Poll() {
    if (scheduler) scheduler->Poll();
}

} // namespace navaz
