#pragma once
// The audio engine: one mix at 48 kHz stereo float, pulled by an output device. The main
// thread talks to it through the sound pools, audio voices and the mixer it hands out;
// they turn every call into a fixed-size command on a lock-free queue, which the audio
// thread applies at the start of its next buffer. The audio thread answers with events
// (a stream's first sample, a stream's end) that DrainCompletions delivers.
//
// Threads: every function here is for the main thread unless it says otherwise. The
// audio thread runs only AudioRenderer::Process: no lock, allocation, I/O or logging.
//
// Frame order: call DrainCompletions once per frame, where the frame drains completion
// queues. It runs finished loads' callbacks (sound pool and clip loads), delivers audio
// events, updates the latency figures and frees clips the audio thread has let go of.

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioLoader.h"
#include "platform/audio/AudioMessages.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/LatencyStats.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

class AudioRenderer;
class Log;

class AudioEngine {
  public:
    static constexpr int SampleRate = AudioDevice::SampleRate;

    AudioEngine(std::unique_ptr<AudioDevice> device, Log* log = nullptr, MixOutput output = {});
    // Stops the device, then frees everything; pools and voices must be gone first.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Starts pulling sound. False when the device refused (the engine stays usable;
    // nothing is heard and commands wait).
    bool Start();
    void Stop();
    bool Running() const { return running; }

    AudioDevice& Device() { return *device; }
    const AudioDevice& Device() const { return *device; }
    AudioMixer& Mixer() { return mixer; }
    AudioLoader& Loader() { return loader; }
    Log* Logger() const { return log; }

    // The global listener volume (0 … 1): scales everything routed through the mixer —
    // every audio voice — but not the sound pool, whose callers fold it into their own
    // stream levels. Modal windows set 0.3. Ramped.
    void SetListenerVolume(float volume);
    float ListenerVolume() const { return listenerVolume; }

    // Once per frame, at the completion-draining point of the frame.
    void DrainCompletions();

    // Decodes a clip for audio voices on a loader thread; `done` runs in DrainCompletions.
    void LoadClipAsync(std::filesystem::path path, std::function<void(AudioClipResult)> done);

    // Play command issued → its first sample written into a device buffer.
    const LatencyStats& PlayToFirstSample() const { return playLatency; }
    // Any thread: frames mixed so far.
    std::int64_t FramesRendered() const;
    // Share of real time the mix has taken so far (CPU time per second of sound), and its
    // longest single buffer in milliseconds: how close the device is to a dropout.
    double MixLoad() const;
    double LongestMixMs() const;
    // Sound that the audio thread could not report because its event queue was full.
    std::uint64_t EventsDropped() const;

    // Called in DrainCompletions for every audio event (after the engine's own use).
    std::function<void(const AudioEvent&)> onEvent;

    // ---- for SoundPool, AudioVoice and AudioMixer ----
    // Queues a command; `keep` is held until the audio thread has let go of it.
    void Send(const AudioCommand& command, const std::shared_ptr<const AudioClip>& keep = nullptr);
    int NextStreamId();
    int NextPoolId() { return nextPoolId++; }
    // A free voice slot, or −1 when all AudioRenderer::MaxVoices are taken.
    int AcquireVoiceSlot();
    void ReleaseVoiceSlot(int slot);
    std::uint32_t NextGeneration();
    std::uint64_t VoiceState(int slot) const;
    static std::int64_t NowNs();

  private:
    void Flush();
    void CollectClips();

    std::unique_ptr<AudioDevice> device;
    Log* log;
    std::unique_ptr<AudioRenderer> renderer;
    AudioMixer mixer;
    AudioLoader loader;
    bool running = false;
    float listenerVolume = 1;
    LatencyStats playLatency;

    std::deque<AudioCommand> overflow; // commands the full queue could not take yet, in order
    std::uint64_t commandsSent = 0;
    struct Kept {
        std::shared_ptr<const AudioClip> clip;
        std::uint64_t lastCommand = 0;
    };
    std::unordered_map<const AudioClip*, Kept> kept;
    std::vector<int> freeVoiceSlots;
    int nextStreamId = 1;
    int nextPoolId = 1;
    std::uint32_t nextGeneration = 1;
};

} // namespace platform
