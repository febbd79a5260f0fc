#pragma once
// Device facts. Main thread only.

#include <string>

namespace platform {

class Files;
class Log;

class Device {
  public:
    virtual ~Device() = default;

    // Stable across runs of the same install; 32 lower-case hexadecimal characters.
    virtual const std::string& DeviceUniqueIdentifier() const = 0;
    virtual const std::string& AppVersion() const = 0;
    virtual const std::string& AppIdentifier() const = 0;
    // "Linux" on the desktop, "Android" on a phone.
    virtual const std::string& PlatformName() const = 0;

    // Logical size of what the app draws on, in pixels.
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;

    virtual void SetKeepAwake(bool keepAwake) = 0;
    virtual bool KeepAwake() const = 0;

    virtual void SetTargetFrameRate(int framesPerSecond) = 0;
    virtual int TargetFrameRate() const = 0;
};

// The desktop's device facts. The id lives in "<data>/device-id"; a missing or damaged
// file gets a fresh random id. Keep-awake is handed to a callback so the window
// (which owns the screen saver switch) can apply it; headless runs leave it unset.
class DesktopDevice final : public Device {
  public:
    DesktopDevice(Files& files, Log& log, int screenWidth = 1280, int screenHeight = 720);

    const std::string& DeviceUniqueIdentifier() const override { return deviceId; }
    const std::string& AppVersion() const override { return appVersion; }
    const std::string& AppIdentifier() const override { return appIdentifier; }
    const std::string& PlatformName() const override { return platformName; }
    int ScreenWidth() const override { return screenWidth; }
    int ScreenHeight() const override { return screenHeight; }
    void SetKeepAwake(bool value) override;
    bool KeepAwake() const override { return keepAwake; }
    void SetTargetFrameRate(int framesPerSecond) override;
    int TargetFrameRate() const override { return targetFrameRate; }

    void SetScreenSize(int width, int height);
    using KeepAwakeHandler = void (*)(bool);
    void SetKeepAwakeHandler(KeepAwakeHandler handler) { keepAwakeHandler = handler; }

    static constexpr const char* IdFileName = "device-id";

  private:
    std::string deviceId;
    std::string appVersion = NAVAZ_VERSION;
    std::string appIdentifier = "ir.navaz.org";
    std::string platformName = "Linux";
    int screenWidth;
    int screenHeight;
    bool keepAwake = false;
    int targetFrameRate = 40;
    KeepAwakeHandler keepAwakeHandler = nullptr;
};

} // namespace platform
