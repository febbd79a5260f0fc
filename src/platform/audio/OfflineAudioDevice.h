#pragma once
// A device without a clock: the owner asks for N frames and gets them at once. Used by
// tests, the headless app and export to WAV. The thread that calls Render plays the part
// of the audio thread; it may be the main thread.

#include "platform/audio/AudioDevice.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

class OfflineAudioDevice final : public AudioDevice {
  public:
    // bufferFrames: the largest block Process is handed at once; Render splits longer
    // requests into blocks of this size, as a card would.
    explicit OfflineAudioDevice(int bufferFrames = DefaultBufferFrames);
    ~OfflineAudioDevice() override;

    bool Start(AudioRenderCallback& callback) override;
    void Stop() override;

    // Mixes `frames` frames into out (2 × frames floats). Silence when not started.
    void Render(float* out, int frames);
    // The same, into a new buffer (allocates; not for the audio path).
    std::vector<float> Render(int frames);
    // Renders `frames` frames and writes them as a 16-bit stereo WAV file.
    bool RenderToWav(const std::filesystem::path& path, int frames, std::string* error = nullptr);

    std::string DriverName() const override { return "offline"; }
    std::string DeviceName() const override { return "render on request"; }
    int BufferFrames() const override { return bufferFrames; }
    double OutputLatencySeconds() const override { return 0.0; }
    bool IsRealtime() const override { return false; }

  private:
    int bufferFrames;
    AudioRenderCallback* callback = nullptr;
};

} // namespace platform
