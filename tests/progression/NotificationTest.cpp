/*
 * Checks reminders from LocalNotif's static calls down to the desktop scheduler and its JSON file.
 * LocalNotif reaches the scheduler and the clock through the service registry returned by Run, so
 * a test keeps that registry alive while calling it. A restart is a second scheduler on the same
 * file, with the manual clock advanced in between. Notifications come out through Poll and are
 * recorded by a fake notifier.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "base/ServiceRegistry.h"
#include "common/TempDir.h"
#include "persistence/LocalNotif.h"
#include "platform/Log.h"
#include "platform/clock/WallClock.h"
#include "platform/notify/DesktopNotificationScheduler.h"

using navaz::DateTime;
using navaz::LocalNotif;

namespace {

// What the desktop showed; libnotify itself is not on a build machine.
struct ShownNotifications final : platform::DesktopNotifier {
    std::vector<std::string> shown;
    int closed = 0;
    // Reports success and keeps title and text; the third argument is not recorded.
    bool Show(const std::string& title, const std::string& text, const std::string&) override {
        shown.push_back(title + ": " + text);
        return true;
    }
    void CloseAll() override { ++closed; }
};

struct LocalNotifTest : ::testing::Test {
    TempDir dir;
    platform::ManualWallClock clock{1735000000, 12600};
    ShownNotifications desktop;
    std::filesystem::path File() const { return dir.path / "notifications.json"; }
    // One run of the app: the scheduler and the clock as a scene would hand them in.
    std::unique_ptr<base::ServiceRegistry> Run(platform::NotificationScheduler& scheduler) {
        // The registry refers to the caller's scheduler and does not own it. The tests declare the
        // scheduler first, so the registry is destroyed before it.
        auto services = std::make_unique<base::ServiceRegistry>();
        services->Provide<platform::NotificationScheduler>(scheduler);
        services->Provide<platform::WallClock>(clock);
        return services;
    }
};

} // namespace

TEST_F(LocalNotifTest, ReminderSurvivesARestartAndShowsWhenDueWhileRunning) {
    {
        platform::DesktopNotificationScheduler scheduler(File(), clock, &desktop, nullptr);
        auto run = Run(scheduler);
        // Show takes local time while the scheduler keeps UTC, so the reminder is built from the
        // local clock.
        const DateTime localNow = DateTime::FromUnixSeconds(clock.LocalUnixSeconds());
        const int first = LocalNotif::Show(localNow.AddSeconds(86400), "هدیه روزانه", "هدیه امروز آماده است");
        const int second =
            LocalNotif::Show(localNow.AddSeconds(86400), "هدیه روزانه", "هدیه امروز آماده است");
        EXPECT_GT(first, 0);
        EXPECT_NE(first, second); // scheduling the same reminder twice keeps both
        EXPECT_EQ(scheduler.Pending().size(), 2u);
        EXPECT_EQ(scheduler.Channels().at("DefaultChannel").name, "Default Channel");
        EXPECT_EQ(scheduler.Channels().at("DefaultChannel").importance,
                  platform::NotificationImportance::High);
        // Removes one of the twins by its id, so exactly one is left for the next run.
        LocalNotif::Remove(second);
    }
    // Next run, an hour before it is due: still there, not shown.
    clock.Advance(86400 - 3600);
    platform::DesktopNotificationScheduler scheduler(File(), clock, &desktop, nullptr);
    auto run = Run(scheduler);
    LocalNotif::Init();
    ASSERT_EQ(scheduler.Pending().size(), 1u);
    scheduler.Poll();
    EXPECT_TRUE(desktop.shown.empty());
    // This brings the clock exactly to the due time, 82800 + 3600 = 86400 s after scheduling;
    // being due includes that very second.
    clock.Advance(3600);
    scheduler.Poll();
    EXPECT_EQ(desktop.shown, std::vector<std::string>{"هدیه روزانه: هدیه امروز آماده است"});
    EXPECT_TRUE(scheduler.Pending().empty());
    // A shown reminder has left the pending list, so another poll must not show it again.
    scheduler.Poll();
    EXPECT_EQ(desktop.shown.size(), 1u);
}

TEST_F(LocalNotifTest, TimeNotInTheFutureSchedulesNothing) {
    platform::DesktopNotificationScheduler scheduler(File(), clock, &desktop, nullptr);
    auto run = Run(scheduler);
    const DateTime localNow = DateTime::FromUnixSeconds(clock.LocalUnixSeconds());
    // The present moment already counts as too late, and -1 reports that nothing was scheduled.
    EXPECT_EQ(LocalNotif::Show(localNow, "a", "b"), -1);
    EXPECT_EQ(LocalNotif::Show(localNow.AddSeconds(-60), "a", "b"), -1);
    EXPECT_TRUE(scheduler.Pending().empty());
    // One second ahead is the future: it fires one second from now in UTC terms.
    EXPECT_GT(LocalNotif::Show(localNow.AddSeconds(1), "a", "b"), 0);
    EXPECT_EQ(scheduler.Pending().at(0).fireAtUtc, clock.UtcUnixSeconds() + 1);
}

TEST_F(LocalNotifTest, InitClearsWhatWouldBeOnDisplayOncePerRun) {
    {
        platform::DesktopNotificationScheduler scheduler(File(), clock, &desktop, nullptr);
        // Scheduled directly, without LocalNotif, so that its first use happens in the run below.
        // After the advance of 100 s this entry is 90 s overdue and the other is still 900 s
        // ahead.
        scheduler.Schedule(clock.UtcUnixSeconds() + 10, "DefaultChannel", "due while closed", "", "");
        scheduler.Schedule(clock.UtcUnixSeconds() + 1000, "DefaultChannel", "later", "", "");
    }
    clock.Advance(100);
    platform::DesktopNotificationScheduler scheduler(File(), clock, &desktop, nullptr);
    auto run = Run(scheduler);
    // The id belongs to no reminder; the call matters only for the initialisation it triggers.
    LocalNotif::Remove(12345); // any first use initialises
    EXPECT_EQ(desktop.closed, 1);
    ASSERT_EQ(scheduler.Pending().size(), 1u);
    EXPECT_EQ(scheduler.Pending()[0].title, "later");
    LocalNotif::Init();
    LocalNotif::Show(int64_t(5), "x", "y");
    // Neither the explicit Init nor Show closes the notifications a second time in the same run.
    EXPECT_EQ(desktop.closed, 1);
    EXPECT_TRUE(desktop.shown.empty()); // the one due while closed was cleared, not shown late
}

TEST_F(LocalNotifTest, DamagedScheduleFileIsKeptAsideAndReported) {
    { std::ofstream(File()) << "{\"version\":1,\"nextId\":"; }
    std::ostringstream text;
    platform::StreamLog log(text);
    platform::DesktopNotificationScheduler scheduler(File(), clock, &desktop, &log);
    EXPECT_TRUE(scheduler.Pending().empty());
    EXPECT_TRUE(std::filesystem::exists(dir.path / "notifications.json.bad"));
    EXPECT_NE(text.str().find("unreadable"), std::string::npos);
    // After the damaged file is set aside the scheduler still works and writes a new one, which
    // the second scheduler below reads back.
    EXPECT_GT(scheduler.Schedule(clock.UtcUnixSeconds() + 5, "DefaultChannel", "t", "m", ""), 0);
    platform::DesktopNotificationScheduler reread(File(), clock, &desktop, &log);
    EXPECT_EQ(reread.Pending().size(), 1u);
    // Owner read and write must be the exact set: a bit for group or others fails the comparison.
    EXPECT_EQ(std::filesystem::status(File()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
