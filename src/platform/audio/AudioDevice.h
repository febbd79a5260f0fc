#pragma once
// Output devices. A device pulls mixed audio from an AudioRenderCallback: on its own
// real-time thread (SDL, null) or whenever the owner asks (offline).
//
// Every device delivers 48 kHz interleaved stereo float; the mix never sees another format.

#include "platform/audio/AudioRenderCallback.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Log;

class AudioDevice {
  public:
    static constexpr int SampleRate = 48000;
    // 2.7 ms: a key is heard within a few milliseconds. A card that refuses it gets the next
    // size up it takes (see OpenAudioOutput).
    static constexpr int DefaultBufferFrames = 128;

    virtual ~AudioDevice() = default;

    // Main thread. Calls callback.Prepare, then begins pulling. False when the device
    // could not start; the callback is then not used.
    virtual bool Start(AudioRenderCallback& callback) = 0;
    // Main thread. After it returns, Process is not running and will not run again;
    // the callback's Release has been called.
    virtual void Stop() = 0;

    // Any thread.
    virtual std::string DriverName() const = 0;
    virtual std::string DeviceName() const = 0;
    // Frames per Process call the device asks for.
    virtual int BufferFrames() const = 0;
    // Why the device runs another buffer size than was asked for; empty when it took it.
    virtual std::string BufferNote() const { return {}; }
    // Time a sample spends in the device's own buffers after Process wrote it, before
    // it reaches the speaker, as far as the driver lets us know.
    virtual double OutputLatencySeconds() const = 0;
    // True when Process is driven by a clock of its own (so wall-clock latency means something).
    virtual bool IsRealtime() const = 0;
};

// The last stage of the mix, before the device. The player's: the whole mix turned down by
// `headroom`, so a key alone stays well below full scale and a chord has room above it, then
// the look-ahead limiter (PeakLimiter), which only a crowd of loud notes with the accompaniment
// reaches. Unity (gain 1, no limiter, no delay) shows the mix itself, sample for sample; the
// mixer's own tests look at it that way.
struct MixOutput {
    float headroom = 0.5f; // −6 dB
    bool limiter = true;
    static MixOutput Unity() { return {1.0f, false}; }
};

struct AudioOutputOptions {
    int bufferFrames = AudioDevice::DefaultBufferFrames;
    // False skips the sound card altogether (headless runs): the null device is used.
    bool useSoundCard = true;
};

// Main thread. The SDL sound card when there is one; otherwise, with one clear log line,
// the null device, which keeps time like a card but discards the sound. Never null. A card
// that will not open with the buffer asked for is tried with twice as many frames, up to
// 1024, and the log says which size it took.
std::unique_ptr<AudioDevice> OpenAudioOutput(const AudioOutputOptions& options, Log* log);

// Buffer sizes outside this range are refused by the flag parser's caller.
constexpr bool IsValidBufferFrames(int frames) {
    return frames >= 32 && frames <= 8192;
}

} // namespace platform
