#pragma once
// The fixed-size messages between the main thread and the audio thread. Plain data:
// they are copied through SpscQueue, and a clip travels as a bare pointer whose memory
// the engine keeps alive until the audio thread has let go of it.

#include <cstdint>

namespace platform {

class AudioClip;

enum class AudioCommandType : std::uint8_t {
    PlayStream,        // pool, id = stream, clip, a/b = left/right volume, c = rate, priority, loop, limit
    StopStream,        // id = stream
    SetStreamVolume,   // id = stream, a/b = left/right
    SetStreamRate,     // id = stream, c = rate
    PausePool,         // pool
    ResumePool,        // pool
    StopPool,          // pool: every stream of the pool
    StopClipStreams,   // pool, clip: every stream of the pool playing this clip
    InitVoice,         // id = voice slot, generation, group, a = volume, c = pitch, loop
    ReleaseVoice,      // id = voice slot
    PlayVoice,         // id = voice slot, generation, clip
    PlayVoiceOneShot,  // id = voice slot, generation, clip, a = volume scale
    QueueVoiceClip,    // id = voice slot, generation (of the queued clip), clip, loop
    StopVoice,         // id = voice slot, generation
    SetVoiceVolume,    // id = voice slot, a = volume
    SetVoicePitch,     // id = voice slot, c = pitch
    SetVoiceLoop,      // id = voice slot, loop (0/1)
    SetVoiceGroup,     // id = voice slot, group
    SetGroupVolume,    // group, a = volume
    SetGroupTempo,     // group, a = "Pitch", b = "PitchShifter"
    SetListenerVolume, // a = volume
    SetVoiceBars,      // id = voice slot, c = clip frames per bar (0: none)
    SetVoiceFollow, // id = voice slot, loop = leader voice slot (-1: none), c = clip frames per leader clip
                    // frame
};

struct AudioCommand {
    AudioCommandType type = AudioCommandType::StopStream;
    std::int32_t pool = 0;
    std::int32_t id = 0;
    std::int32_t priority = 0;
    std::int32_t loop = 0;
    std::int32_t limit = 0;
    std::int32_t group = 0;
    std::uint32_t generation = 0;
    float a = 0, b = 0, c = 1;
    const AudioClip* clip = nullptr;
    // steady_clock nanoseconds when the main thread issued a play, for latency figures.
    std::int64_t issuedNs = 0;
};

enum class AudioEventType : std::uint8_t {
    StreamStarted, // first sample of a pool stream written into a device buffer
    StreamEnded,   // a pool stream finished, was stopped or was stolen
    StreamRefused, // a play the pool could not honour (every stream busy with higher priority)
    VoiceStarted,  // first sample of a voice playback written into a device buffer
    BarHeard,      // a bar clock voice's bar line is heard (frame: the output frame it falls on)
    LoopHeard,     // a following voice's clip starts or starts over as heard (frame: as above)
};

struct AudioEvent {
    AudioEventType type = AudioEventType::StreamEnded;
    std::int32_t pool = 0;
    std::int32_t id = 0; // stream id, or voice slot
    // Engine frame at which the event happened (the first frame of that sample for starts).
    std::int64_t frame = 0;
    // Play issued → first sample in a device buffer, for starts.
    std::int64_t latencyNs = 0;
};

} // namespace platform
