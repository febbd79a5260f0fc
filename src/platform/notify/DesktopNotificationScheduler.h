#pragma once
// Notifications kept in a schedule file in the data folder and shown by the desktop's notifier
// when they fall due while the app runs. The file survives restarts, so a reminder scheduled a day
// ahead is still there tomorrow. Main thread only.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/clock/WallClock.h"
#include "platform/notify/DesktopNotifier.h"
#include "platform/notify/NotificationScheduler.h"

namespace platform {

class Log;

class DesktopNotificationScheduler final : public NotificationScheduler {
  public:
    // notifier may be null (notifications are then only kept); log may be null.
    DesktopNotificationScheduler(std::filesystem::path scheduleFile, const WallClock& clock,
                                 DesktopNotifier* notifier, Log* log);

    void RegisterChannel(const NotificationChannel& channel) override;
    void CancelAllDisplayed() override;
    int Schedule(int64_t fireAtUtc, const std::string& channelId, const std::string& title,
                 const std::string& text, const std::string& smallIcon) override;
    void Cancel(int id) override;
    void Poll() override;

    const std::vector<ScheduledNotification>& Pending() const { return pending; }
    const std::map<std::string, NotificationChannel>& Channels() const { return channels; }
    const std::filesystem::path& File() const { return file; }

    static constexpr size_t MaxPending = 1000;

  private:
    void Load();
    bool Store();

    std::filesystem::path file;
    const WallClock& clock;
    DesktopNotifier* notifier;
    Log* log;
    int nextId = 1;
    std::vector<ScheduledNotification> pending;
    std::map<std::string, NotificationChannel> channels;
    bool writable = true;
};

} // namespace platform
