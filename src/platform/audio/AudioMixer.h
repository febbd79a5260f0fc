#pragma once
// The mixer: named groups that voices route into, and float parameters exposed by name.
// Main thread only; changes reach the audio thread as commands and take effect at the
// next device buffer (volumes ramp, so they never click).
//
// Groups: "Master" (index 0) and, under it, "Rhythm", "Chord", "Pad", "Music",
// "KeyEffect" and "Sfx". The sound pool is not routed through the mixer.
//
// Exposed parameters:
//   "Pitch", "PitchShifter"  — the "Rhythm" group's playback rate and pitch factor, as
//                              SoundTouch's rate and pitch: tempo follows "Pitch", pitch
//                              follows "Pitch" × "PitchShifter". Each 0.5 … 2; default 1.
//   "<Group>Volume"          — a linear gain per group ("MasterVolume", "RhythmVolume" …),
//                              0 … 2; default 1.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class AudioEngine;

// A handle to a mixer group; index 0 is "Master".
struct AudioMixerGroup {
    int index = 0;
    std::string name = "Master";
    bool operator==(const AudioMixerGroup& other) const { return index == other.index; }
};

class AudioMixer {
  public:
    static constexpr int GroupCount = 7;
    static constexpr int RhythmGroup = 1;
    static constexpr int ChordGroup = 2;
    static constexpr std::array<std::string_view, GroupCount> GroupNames{
        "Master", "Rhythm", "Chord", "Pad", "Music", "KeyEffect", "Sfx"};

    explicit AudioMixer(AudioEngine& engine);

    // The group of that name; false (and `group` untouched) when there is none.
    bool FindGroup(std::string_view name, AudioMixerGroup& group) const;
    AudioMixerGroup Group(int index) const;
    AudioMixerGroup Master() const { return Group(0); }

    // False for a name that is not exposed; values are clamped to the parameter's range.
    bool SetFloat(std::string_view name, float value);
    bool GetFloat(std::string_view name, float& value) const;
    // Restores a parameter to its default. False for an unknown name.
    bool ClearFloat(std::string_view name);
    std::vector<std::string> ExposedParameters() const;

  private:
    struct Parameter {
        std::string name;
        int group = 0;
        bool tempo = false; // "Pitch"/"PitchShifter", else a group volume
        float value = 1, min = 0, max = 2;
    };
    Parameter* Find(std::string_view name);
    const Parameter* Find(std::string_view name) const;
    void SendTempo();

    AudioEngine& engine;
    std::vector<Parameter> parameters;
};

} // namespace platform
