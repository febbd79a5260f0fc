/*
 * Holds the notification channels and pending reminders in memory and mirrors them in a JSON file,
 * so that reminders survive a restart. The constructor loads the file, and each later change to
 * the channels or reminders rewrites it whole through Store. Nothing here runs on a timer: a
 * reminder is shown by the first Poll at or after its time. No lock is taken, so calls must not
 * overlap.
 */
#include "platform/notify/DesktopNotificationScheduler.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <system_error>

#include "base/AtomicFile.h"
#include "platform/Log.h"

namespace platform {
namespace {

using nlohmann::json;

// Load sets aside a file with another number, so raising this without teaching Load the old layout
// loses the reminders of existing files.
constexpr int FileVersion = 1;

// Load looks these keys up by name. All but smallIcon are required there, so a renamed key would
// make it reject files already written.
json ToJson(const ScheduledNotification& n) {
    return {{"id", n.id},       {"fireAtUtc", n.fireAtUtc}, {"channel", n.channelId},
            {"title", n.title}, {"text", n.text},           {"smallIcon", n.smallIcon}};
}

json ToJson(const NotificationChannel& c) {
    return {{"id", c.id},
            {"name", c.name},
            {"description", c.description},
            {"importance", int(c.importance)},
            {"badge", c.canShowBadge},
            {"lights", c.enableLights},
            {"vibration", c.enableVibration},
            {"bypassDnd", c.canBypassDnd}};
}

} // namespace

DesktopNotificationScheduler::DesktopNotificationScheduler(std::filesystem::path scheduleFile,
                                                           const WallClock& clock, DesktopNotifier* notifier,
                                                           Log* log)
    : file(std::move(scheduleFile)), clock(clock), notifier(notifier), log(log) {
    Load();
}

// A missing file is a normal first start and leaves everything empty. Otherwise it is all or
// nothing: a syntax error, a missing required field or a value of the wrong type throws, and the
// handler drops what had been read up to then.
void DesktopNotificationScheduler::Load() {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    try {
        const json doc = json::parse(buffer.str());
        // A missing version reads as 0 and is refused like a wrong one.
        if (!doc.is_object() || doc.value("version", 0) != FileVersion)
            throw std::runtime_error("unknown version");
        nextId = doc.at("nextId").get<int>();
        for (const json& c : doc.at("channels")) {
            NotificationChannel ch;
            ch.id = c.at("id").get<std::string>();
            ch.name = c.value("name", "");
            ch.description = c.value("description", "");
            // The clamp keeps the number within 0 to 4 before it becomes an enum value: 9 turns
            // into 4, -1 into 0.
            ch.importance = NotificationImportance(std::clamp(c.value("importance", 3), 0, 4));
            ch.canShowBadge = c.value("badge", false);
            ch.enableLights = c.value("lights", false);
            ch.enableVibration = c.value("vibration", false);
            ch.canBypassDnd = c.value("bypassDnd", false);
            channels[ch.id] = ch;
        }
        for (const json& p : doc.at("pending")) {
            // Reminders beyond the limit are left out, and disappear from the file with the next
            // Store.
            if (pending.size() >= MaxPending) break;
            ScheduledNotification n;
            n.id = p.at("id").get<int>();
            n.fireAtUtc = p.at("fireAtUtc").get<int64_t>();
            n.channelId = p.at("channel").get<std::string>();
            n.title = p.at("title").get<std::string>();
            n.text = p.at("text").get<std::string>();
            n.smallIcon = p.value("smallIcon", "");
            // Keeps new ids clear of loaded ones even if the stored counter is behind: with nextId
            // 5 and a reminder 7, the next id is 8.
            if (n.id >= nextId) nextId = n.id + 1;
            pending.push_back(std::move(n));
        }
    } catch (const std::exception& e) {
        // Kept beside, not overwritten: the player's reminders may still be read out of it.
        pending.clear();
        channels.clear();
        nextId = 1;
        auto aside = file;
        aside += ".bad";
        std::filesystem::rename(file, aside, ec);
        if (log)
            log->Error("notification schedule " + file.string() + " unreadable (" + e.what() +
                       "), moved to " + aside.string());
    }
}

// Writes the complete state. A failed write leaves the memory as it is, so reminders still fire in
// this run and the next successful Store saves them.
bool DesktopNotificationScheduler::Store() {
    json doc = {{"version", FileVersion},
                {"nextId", nextId},
                {"channels", json::array()},
                {"pending", json::array()}};
    for (const auto& [id, c] : channels)
        doc["channels"].push_back(ToJson(c));
    for (const auto& n : pending)
        doc["pending"].push_back(ToJson(n));
    const std::string text = doc.dump(1);

    std::error_code ec;
    // The error is not looked at here, since a missing directory shows up as a failed write just
    // below.
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const bool ok = base::AtomicFile::Write(file, bytes, base::AtomicReplace::Overwrite, 0600).Ok();
    if (!ok) {
        // Only a failure that follows a good write is logged; `writable` is then false and keeps
        // the further ones quiet until a write succeeds.
        if (writable && log) log->Error("notification schedule " + file.string() + " could not be written");
    }
    writable = ok;
    return ok;
}

// A channel with a known id is replaced.
void DesktopNotificationScheduler::RegisterChannel(const NotificationChannel& channel) {
    channels[channel.id] = channel;
    Store();
}

// Overdue reminders are removed without being shown. At startup this has to run before Poll, which
// would show them instead.
void DesktopNotificationScheduler::CancelAllDisplayed() {
    if (notifier) notifier->CloseAll();
    // A reminder that fell due while the app was closed would be on display on a phone by now.
    const int64_t now = clock.UtcUnixSeconds();
    const auto before = pending.size();
    std::erase_if(pending, [now](const ScheduledNotification& n) { return n.fireAtUtc <= now; });
    if (pending.size() != before) Store();
}

// Returns the id for Cancel, or -1 when MaxPending reminders are already waiting, in which case no
// id is used up. A time in the past is accepted and shown at the next Poll.
int DesktopNotificationScheduler::Schedule(int64_t fireAtUtc, const std::string& channelId,
                                           const std::string& title, const std::string& text,
                                           const std::string& smallIcon) {
    if (pending.size() >= MaxPending) {
        if (log) log->Warning("notification schedule full; reminder dropped");
        return -1;
    }
    ScheduledNotification n{nextId++, fireAtUtc, channelId, title, text, smallIcon};
    pending.push_back(n);
    Store();
    return n.id;
}

// An id that is no longer pending, such as that of a reminder already shown, changes nothing and
// causes no write.
void DesktopNotificationScheduler::Cancel(int id) {
    const auto before = pending.size();
    std::erase_if(pending, [id](const ScheduledNotification& n) { return n.id == id; });
    if (pending.size() != before) Store();
}

// Reminders are kept in the order they were added, not by time, so the whole list is walked. At
// time 1000, those for 990 and 1000 are shown and removed while 1001 stays. Without a notifier,
// due reminders are still removed.
void DesktopNotificationScheduler::Poll() {
    const int64_t now = clock.UtcUnixSeconds();
    bool changed = false;
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->fireAtUtc > now) {
            ++it;
            continue;
        }
        // Show must not lead back into Schedule or Cancel, which would invalidate the iterator.
        if (notifier) notifier->Show(it->title, it->text, it->smallIcon);
        it = pending.erase(it);
        changed = true;
    }
    // One write covers all the reminders that fell due together, and an idle Poll does not touch
    // the file.
    if (changed) Store();
}

} // namespace platform
