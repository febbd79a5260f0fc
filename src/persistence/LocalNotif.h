#pragma once
// Reminders the player sees while the app is closed (the daily gift). Main thread only.
#include <cstdint>
#include <string>

#include "persistence/DateTime.h"
#include "platform/notify/NotificationScheduler.h"

namespace platform {
class WallClock;
}

namespace navaz {

// The scheduler and the wall clock come from the current scene's registry; without them every
// operation schedules nothing and returns -1. `inited` is the current scene's: a scene built
// later registers the channel with its own scheduler again.
class LocalNotif {
  public:
    static constexpr const char* ChannelId = "DefaultChannel";
    static inline bool inited = false;
    static const platform::NotificationChannel _channel;

    // Registers the channel and clears what is on display; once per run.
    static void Init();
    // At the local date-time `time`; -1 when it is not in the future.
    static int Show(DateTime time, const std::string& title, const std::string& message);
    static int Show(int64_t afterSeconds, const std::string& title, const std::string& message);
    static void Remove(int id);
    // Shows what has fallen due; the desktop has no system service doing it for the app.
    static void Poll();

    // The app icon name given to the desktop notifier.
    static constexpr const char* SmallIcon = "audio-x-generic";

  private:
    static inline uint64_t initedUnder = 0;
};

} // namespace navaz
