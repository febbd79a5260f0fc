#pragma once
// The audio-thread half of the engine: every playing pool stream and voice playback,
// the mixer groups and the final mix, in fixed-size tables. It learns what to do only
// from AudioCommands and reports back only through AudioEvents and a few atomics.
//
// Threads: Process runs on the audio thread (or the thread rendering offline). The
// functions marked "main thread" are called by AudioEngine on the main thread. Prepare
// and Release run on the thread that starts and stops the device, with Process idle.

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioMessages.h"
#include "platform/audio/GainRamp.h"
#include "platform/audio/PeakLimiter.h"
#include "platform/audio/SpscQueue.h"
#include "platform/audio/TempoStretcher.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

class AudioRenderer final : public AudioRenderCallback {
  public:
    static constexpr int MaxStreams = 64;   // pool streams of every pool, fading ones included
    static constexpr int MaxVoices = 64;    // AudioVoice objects alive at once
    static constexpr int MaxPlaybacks = 96; // voice playbacks, one-shots included
    static constexpr int MaxGroups = 8;
    static constexpr int BlockFrames = 256; // longest stretch mixed in one go
    static constexpr int CommandCapacity = 4096;
    static constexpr int EventCapacity = 4096;

    // A stream's level change glides over the time since its previous one (its start or
    // the last SetVolume), at least GainRamp::Frames: a level pushed a few times a second
    // (a key's envelope) is heard as a smooth line through the pushed points, not as
    // steps. A change coming more than GlideMaxFrames after the previous one stands alone
    // and takes the short ramp, so it adds no delay. 150 ms covers a push every 1/12 s at
    // any frame rate down to about 15 frames per second.
    static constexpr std::int64_t GlideMaxFrames = 7200;
    // A stream's rate change (a retuned note) glides over 5 ms: a pitch that jumps between two
    // samples is heard as a tick on sustained tones, and a slower glide is heard as a bend.
    static constexpr int RateGlideFrames = 240;

    // Every sound reaches the device this many frames after it is mixed (the limiter's
    // look-ahead), with the player's output stage.
    static constexpr int OutputDelayFrames = PeakLimiter::DelayFrames;

    // tempoGroups[g]: group g runs its voices through the tempo stretcher.
    explicit AudioRenderer(const std::array<bool, MaxGroups>& tempoGroups, MixOutput output = {});
    ~AudioRenderer() override;

    // Main thread.
    bool PushCommand(const AudioCommand& command) noexcept { return commands.Push(command); }
    bool PopEvent(AudioEvent& event) noexcept { return events.Pop(event); }
    std::uint64_t CommandsProcessed() const noexcept {
        return commandsProcessed.load(std::memory_order_acquire);
    }
    std::uint64_t EventsDropped() const noexcept { return eventsDropped.load(std::memory_order_relaxed); }
    // Any thread.
    std::int64_t FramesRendered() const noexcept { return framesRendered.load(std::memory_order_acquire); }
    // Time spent in Process: the longest call and the total, with the frames it mixed, so
    // the share of the device's time budget can be read.
    std::int64_t LongestProcessNs() const noexcept {
        return longestProcessNs.load(std::memory_order_relaxed);
    }
    std::int64_t TotalProcessNs() const noexcept { return totalProcessNs.load(std::memory_order_relaxed); }
    std::uint64_t VoiceState(int slot) const noexcept {
        return voiceStates[slot].load(std::memory_order_acquire);
    }

    // The published state of a voice, packed into one atomic word so it never tears.
    struct VoiceSnapshot {
        std::uint32_t playGeneration = 0; // 12 bits
        std::uint32_t shotGeneration = 0; // 12 bits
        bool playing = false;             // the main playback sounds (not fading out)
        int oneShots = 0;
        std::int64_t position = 0; // main playback, in clip sample frames
    };
    static std::uint64_t Pack(const VoiceSnapshot& s) noexcept;
    static VoiceSnapshot Unpack(std::uint64_t word) noexcept;
    static constexpr std::uint32_t GenerationMask = 0xFFF;

    void Prepare(int sampleRate, int maxFramesPerCall) override;
    void Process(float* interleavedStereo, int frames) noexcept override;
    void Release() override;

  private:
    enum class Phase : std::uint8_t { Playing, Pausing, Paused, Stopping };

    struct Stream {
        bool active = false;
        bool started = false;
        Phase phase = Phase::Playing;
        std::int32_t pool = 0, id = 0, priority = 0, loopsLeft = 0;
        std::uint64_t order = 0;
        const AudioClip* clip = nullptr;
        double position = 0, step = 1;
        // A rate change glides: step moves by stepDelta a frame for stepFramesLeft frames.
        double stepTarget = 1, stepDelta = 0;
        int stepFramesLeft = 0;
        GainRamp left, right, fade;
        std::int64_t levelFrame = 0; // engine frame of the start or the last SetVolume
        std::int64_t issuedNs = 0;
    };

    struct Voice {
        bool inUse = false;
        bool loop = false;
        std::uint32_t playGeneration = 0, shotGeneration = 0;
        float volume = 1, pitch = 1;
        int group = 0;
        int main = -1; // playback slot of the main playback
        // Queued to continue the main playback on the sample after its clip ends.
        const AudioClip* next = nullptr;
        bool nextLoop = false;
        std::uint32_t nextGeneration = 0;
        // Bars: a voice with barFrames is a bar clock (its clip frames per bar, from its start);
        // a voice that follows one starts on its next bar line as heard and keeps its tempo, at
        // followRatio of its own clip frames to each of the leader's.
        double barFrames = 0;
        int follow = -1;
        double followRatio = 1;
        // The main playback a waiting one replaces: it sounds on until the bar line.
        int outgoing = -1;
    };

    struct Playback {
        bool active = false;
        bool started = false;
        bool oneShot = false;
        bool stopping = false;
        int voice = 0;
        const AudioClip* clip = nullptr;
        double position = 0;
        float scale = 1;
        GainRamp volume, fade;
        std::uint64_t order = 0;
        std::int64_t issuedNs = 0;
        // A leader's clip frames since its start, across its hand-over and its loops.
        double musical = 0;
        // A follower: silent until its group's input reaches startInput (the input frame heard
        // on the leader's bar line); then locked to the leader from that bar on.
        bool waiting = false;
        double startInput = 0;
        double anchorMusical = 0;
        std::uint64_t leaderOrder = 0;
        std::int64_t loopsHeard = -1; // loop starts reported
    };

    struct Group {
        bool tempo = false; // has a stretcher
        bool stretching = false;
        float pitch = 1, shifter = 1;
        int idleFrames = 0;
        GainRamp volume;
        std::unique_ptr<TempoStretcher> stretcher;

        // The heard clock of a stretched group: `heard` is the input frame heard at output frame
        // `heardFrame`, and it runs at `slope` input frames an output frame. A tempo change is
        // heard from where the stretcher's output at the new tempo begins: after what it had
        // ready at the old one, so it is queued with that frame.
        float stretch = 1; // the stretcher's tempo
        bool tempoChanged = false;
        std::int64_t input = 0;
        double heard = 0;
        std::int64_t heardFrame = 0;
        double slope = 1;
        struct SlopeChange {
            std::int64_t frame;
            double slope;
        };
        std::array<SlopeChange, 8> changes{};
        int changeCount = 0;
        // The leader's position per input block, so a position can be found for any input
        // frame still in the stretcher.
        struct Anchor {
            double input, musical, step;
        };
        static constexpr int AnchorCount = 96;
        std::array<Anchor, AnchorCount> anchors{};
        int anchorHead = 0, anchors_ = 0;
        int leader = -1; // playback slot of the group's bar clock
        std::uint64_t leaderOrder = 0;
        std::int64_t barsHeard = -1;
    };

    static int StreamRampFrames(std::int64_t framesSinceLastLevel) noexcept;
    void Apply(const AudioCommand& c) noexcept;
    void PlayStream(const AudioCommand& c) noexcept;
    void PlayVoice(const AudioCommand& c, bool oneShot) noexcept;
    int FindStream(std::int32_t id) const noexcept;
    int FreeStreamSlot() noexcept;
    int FreePlaybackSlot() noexcept;
    void EndStream(Stream& s) noexcept;
    void EndPlayback(int index) noexcept;
    void StopStream(Stream& s) noexcept;
    void StopPlayback(Playback& p) noexcept;
    void QueueVoiceClip(const AudioCommand& c) noexcept;
    void DropQueued(Voice& v) noexcept;
    void HandOver(Playback& p) noexcept;

    void RenderBlock(float* out, int frames, std::int64_t nowNs) noexcept;
    void RenderStream(Stream& s, float* bus, int frames, std::int64_t nowNs) noexcept;
    bool RenderGroupVoices(int group, float* bus, int frames, double rate, std::int64_t nowNs) noexcept;
    void RenderPlayback(int index, float* bus, int frames, double rate, std::int64_t nowNs) noexcept;
    void RenderTempoGroup(int group, int frames, std::int64_t nowNs) noexcept;
    // Bar following (see Voice::barFrames).
    static double HeardFrameOf(const Group& g, double input) noexcept;
    // Frames from the mix to the way out: the reports of what is heard add them.
    std::int64_t HeardDelay() const noexcept { return output.limiter ? OutputDelayFrames : 0; }
    static double InputHeardAt(const Group& g, double frame) noexcept;
    static double MusicalAt(const Group& g, double input) noexcept;
    static double InputOfMusical(const Group& g, double musical) noexcept;
    // The tempo the group's follower needs to keep with its leader, or 0 when it has none.
    float FollowTempo(int group) noexcept;
    void StartWaiting(int group, double blockInput, float* bus, double rate, std::int64_t nowNs) noexcept;
    void AdvanceHeard(int group, int frames) noexcept;
    void Emit(const AudioEvent& e) noexcept;
    void Publish() noexcept;

    SpscQueue<AudioCommand, CommandCapacity> commands;
    SpscQueue<AudioEvent, EventCapacity> events;
    std::atomic<std::uint64_t> commandsProcessed{0};
    std::atomic<std::uint64_t> eventsDropped{0};
    std::atomic<std::int64_t> framesRendered{0};
    std::atomic<std::int64_t> longestProcessNs{0};
    std::atomic<std::int64_t> totalProcessNs{0};
    std::array<std::atomic<std::uint64_t>, MaxVoices> voiceStates{};

    std::array<Stream, MaxStreams> streams{};
    std::array<Voice, MaxVoices> voices{};
    std::array<Playback, MaxPlaybacks> playbacks{};
    std::array<Group, MaxGroups> groups{};
    GainRamp listener;
    MixOutput output;
    PeakLimiter limiter;
    std::uint64_t nextOrder = 1;
    std::int64_t blockStart = 0; // engine frame of the block being mixed

    alignas(16) std::array<float, 2 * BlockFrames> poolBus{};
    alignas(16) std::array<std::array<float, 2 * BlockFrames>, MaxGroups> groupBus{};
    alignas(16) std::array<float, 2 * BlockFrames> scratch{};
};

} // namespace platform
