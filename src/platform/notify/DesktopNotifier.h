#pragma once
// Puts a notification on the desktop right now. Main thread only.
#include <memory>
#include <string>

namespace platform {

class DesktopNotifier {
  public:
    virtual ~DesktopNotifier() = default;
    // False when nothing could be shown (no notifier on this desktop).
    virtual bool Show(const std::string& title, const std::string& text, const std::string& icon) = 0;
    virtual void CloseAll() = 0;
};

// libnotify, loaded at run time: a desktop without it (a server, CI) still runs the app, and the
// reminders then stay in the schedule file only.
class LibnotifyNotifier final : public DesktopNotifier {
  public:
    explicit LibnotifyNotifier(std::string appName);
    ~LibnotifyNotifier() override;
    LibnotifyNotifier(const LibnotifyNotifier&) = delete;
    LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

    bool Available() const;
    bool Show(const std::string& title, const std::string& text, const std::string& icon) override;
    void CloseAll() override;

  private:
    struct Library;
    std::unique_ptr<Library> lib;
};

} // namespace platform
