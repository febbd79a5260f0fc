#pragma once
// The local notification scheduler: reminders the player sees while the app is closed.
// Main thread only.
#include <cstdint>
#include <string>

namespace platform {

enum class NotificationImportance { None, Min, Low, Default, High };

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    NotificationImportance importance = NotificationImportance::Default;
    bool canShowBadge = false;
    bool enableLights = false;
    bool enableVibration = false;
    bool canBypassDnd = false;
};

struct ScheduledNotification {
    int id = 0;
    int64_t fireAtUtc = 0; // unix seconds
    std::string channelId;
    std::string title;
    std::string text;
    std::string smallIcon;
};

class NotificationScheduler {
  public:
    virtual ~NotificationScheduler() = default;
    virtual void RegisterChannel(const NotificationChannel& channel) = 0;
    // Removes every notification of the app that is on display.
    virtual void CancelAllDisplayed() = 0;
    // Returns the id of the new notification, or -1 when it could not be kept.
    virtual int Schedule(int64_t fireAtUtc, const std::string& channelId, const std::string& title,
                         const std::string& text, const std::string& smallIcon) = 0;
    virtual void Cancel(int id) = 0;
    // Shows what is due; the desktop has no system service to do it while the app runs.
    virtual void Poll() = 0;
};

} // namespace platform
