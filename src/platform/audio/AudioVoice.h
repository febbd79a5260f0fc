#pragma once
// An audio voice (an audio source): plays one clip at a time, plus any number of
// overlapping one-shots, into a mixer group. Main thread only; every call returns at
// once and is heard from the next device buffer.
//
// State reads (IsPlaying, TimeSamples) answer what the main thread last asked for until
// the audio thread has acted on it: right after Play, IsPlaying is true and TimeSamples
// is 0 until the first sample has been mixed.

#include "platform/audio/AudioMixer.h"

#include <cstdint>
#include <memory>

namespace platform {

class AudioClip;
class AudioEngine;

class AudioVoice {
  public:
    explicit AudioVoice(AudioEngine& engine);
    ~AudioVoice(); // stops the voice (with a short fade)
    AudioVoice(const AudioVoice&) = delete;
    AudioVoice& operator=(const AudioVoice&) = delete;

    // The clip Play starts. Changing it does not touch what is sounding.
    void SetClip(std::shared_ptr<const AudioClip> clip);
    const std::shared_ptr<const AudioClip>& Clip() const { return clip; }

    // 0 … 1, ramped within one buffer; also scales one-shots that are sounding.
    void SetVolume(float volume);
    float Volume() const { return volume; }
    // Playback rate factor (1 = as recorded; 2 = an octave up and twice as fast), 0.1 … 4.
    void SetPitch(float pitch);
    float Pitch() const { return pitch; }
    // The main playback starts over at the clip's end instead of stopping.
    void SetLoop(bool loop);
    bool Loop() const { return loop; }
    void SetOutputGroup(const AudioMixerGroup& group);
    // The mixer group of that name ("Rhythm", "Sfx" …); false, and the voice stays where it
    // was, when the mixer has none.
    bool SetOutputGroup(std::string_view groupName);
    const AudioMixerGroup& OutputGroup() const { return group; }

    // Starts the clip from its beginning, cutting the previous main playback (one-shots
    // go on). Nothing happens without a clip.
    void Play();
    // Plays a clip once on top of whatever sounds, at volume × volumeScale.
    void PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1);
    // Ends the main playback and every one-shot.
    void Stop();

    // Queues `next` behind the main playback: on the sample after the clip sounding now
    // ends, `next` goes on, looping as `loop` says, decided on the audio thread, so no
    // frame timing, buffer size or group tempo opens a gap or an overlap. The clip sounding
    // now must not loop (it would never end). With nothing sounding, `next` starts at once.
    // Play, Stop and a later Queue drop it.
    void Queue(std::shared_ptr<const AudioClip> next, bool loop);
    const std::shared_ptr<const AudioClip>& Queued() const { return queued; }
    // Makes the queued clip this voice's clip, as SetClip + SetLoop + Play would, but
    // without restarting anything: it takes (or took) over where the clip before it ends.
    // Until it does, IsPlaying is true and TimeSamples 0. Nothing happens without a queue.
    void PlayQueued();

    // Bars. A voice given its bar length (in its clips' frames, counted from the start of its
    // main playback; 0: none) is a bar clock. A voice that follows one (in a stretched group:
    // "Rhythm" and "Chord") is stretched so that `framesPerLeaderFrame` of its clip frames pass
    // with each of the leader's, and while the leader sounds, Play waits for the leader's next
    // bar line as it is heard and starts exactly on it (the clip it replaces sounds until
    // then), then keeps locked to the leader's bars through tempo changes. When the leader
    // stops, the follower keeps the tempo it had. Decided on the audio thread: no frame
    // timing or buffer size moves the start. Null: plays at its own tempo.
    void SetBarFrames(double clipFramesPerBar);
    void FollowBars(const AudioVoice* leader, double framesPerLeaderFrame);
    int Slot() const { return slot; }

    // The main playback or a one-shot is sounding.
    bool IsPlaying() const;
    // Position of the main playback in the clip's sample frames; 0 when none sounds.
    std::int64_t TimeSamples() const;
    // The same in seconds.
    double Time() const;

    // False when every voice slot of the engine was taken; such a voice stays silent.
    bool Valid() const { return slot >= 0; }

  private:
    std::uint32_t Generations() const { return (playGeneration << 16) | shotGeneration; }

    AudioEngine& engine;
    int slot = -1;
    std::shared_ptr<const AudioClip> clip;
    float volume = 1, pitch = 1;
    bool loop = false;
    AudioMixerGroup group;
    std::uint32_t playGeneration = 0, shotGeneration = 0;
    // What the main thread expects until the audio thread's state catches up.
    bool expectMain = false, expectShots = false;
    std::shared_ptr<const AudioClip> playing; // the clip of the main playback
    std::shared_ptr<const AudioClip> queued;
    bool queuedLoop = false;
    std::uint32_t queuedGeneration = 0;
};

} // namespace platform
