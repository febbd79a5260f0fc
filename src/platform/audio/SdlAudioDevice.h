#pragma once
// The sound card through SDL2's audio device (float32 stereo 48 kHz, small buffer).

#include "platform/audio/AudioDevice.h"

#include <cstdint>
#include <string>

namespace platform {

class SdlAudioDevice final : public AudioDevice {
  public:
    static constexpr int MaxFallbackFrames = 1024;
    explicit SdlAudioDevice(int bufferFrames);
    ~SdlAudioDevice() override;

    // Main thread. Opens the device without starting it; on failure returns false and
    // leaves the reason in LastError(). A buffer size the card refuses is retried doubled,
    // up to MaxFallbackFrames; BufferNote() then says so.
    bool Open();
    const std::string& LastError() const { return lastError; }

    bool Start(AudioRenderCallback& callback) override;
    void Stop() override;

    std::string DriverName() const override { return driverName; }
    std::string DeviceName() const override { return deviceName; }
    int BufferFrames() const override { return obtainedFrames; }
    std::string BufferNote() const override { return bufferNote; }
    double OutputLatencySeconds() const override;
    bool IsRealtime() const override { return true; }

  private:
    static void Callback(void* self, std::uint8_t* stream, int bytes);

    int requestedFrames;
    int obtainedFrames = 0;
    std::uint32_t deviceId = 0;
    bool subsystemStarted = false;
    bool running = false;
    AudioRenderCallback* callback = nullptr;
    std::string driverName;
    std::string deviceName = "default";
    std::string lastError;
    std::string bufferNote;
};

} // namespace platform
