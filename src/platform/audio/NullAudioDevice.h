#pragma once
// A sound card that is not there: a thread of its own pulls one buffer every buffer
// period and throws the sound away. Used when no card opens, so that streams still end,
// play positions still advance and latency still means something.

#include "platform/audio/AudioDevice.h"

#include <atomic>
#include <thread>
#include <vector>

namespace platform {

class NullAudioDevice final : public AudioDevice {
  public:
    explicit NullAudioDevice(int bufferFrames);
    ~NullAudioDevice() override;

    bool Start(AudioRenderCallback& callback) override;
    void Stop() override;

    std::string DriverName() const override { return "null"; }
    std::string DeviceName() const override { return "none (sound discarded)"; }
    int BufferFrames() const override { return bufferFrames; }
    double OutputLatencySeconds() const override { return 0.0; }
    bool IsRealtime() const override { return true; }

  private:
    void Run();

    int bufferFrames;
    AudioRenderCallback* callback = nullptr;
    std::vector<float> buffer;
    std::atomic<bool> running{false};
    std::thread thread;
};

} // namespace platform
