#pragma once

#include "persistence/DataTypeBase.h"

#include <string>

namespace navaz {

// Envelope and release tremolo of an instrument's key voices. A value of -1 selects the
// special rule noted on the field. The arithmetic lives here so that the voice only
// sequences it.
class OrgEffect : public DataTypeBase {
  public:
    float allCloseVolume = 1.f;               // factor on released voices at every new note; >= 1: no ducking
    float startVolume = 1.f;                  // level at the press (unused when openSpeed is -1)
    float targetVolume = -1.f;                // held level; -1 means 1
    float closeSpeed = 1.f;                   // -1: silence at once; 0: no fade
    float openSpeed = 1.f;                    // -1: full level at once and held there
    float keyUpAudioValue = 1.f;              // factor on the level at release; -1: unchanged
    float echo_speed = 0.f;                   // rad/s of the release tremolo
    float echo_power = 0.f;                   // depth of the release tremolo
    bool lerpMode = false;                    // release fade: true proportional, false linear
    std::string keyEffectMixer = "KeyEffect"; // mixer group of the per-key effect clips

    // Level under which a proportional release counts as silent.
    static constexpr float SilenceFloor = 1e-5f;

    const char* ClassName() const override { return "OrgEffect"; }

    // Clamp01(cos(echo_speed * time) * echo_power + volume).
    float GetFactor(float time, float volume) const;

    // Level at the press.
    float PressLevel() const;
    // Level right after the release of a note at `level`.
    float ReleaseLevel(float level) const;
    // One frame of the held note.
    float HeldStep(float level, float dt) const;
    // One frame of the released note.
    float ReleasedStep(float level, float dt) const;
};

} // namespace navaz
