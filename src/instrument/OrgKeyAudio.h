#pragma once

#include "engine/Component.h"

#include <memory>
#include <vector>

namespace platform {
class AudioVoice;
}

namespace navaz {

class OrgKey;
class OrgEffect;

// A key's voice: starts the key's sample on the sound pool at a press and shapes its level
// every frame with the current sound set's envelope. Pool volume is pushed at most 12 times
// a second, or at once when SetVolume changes it. Main thread only.
class OrgKeyAudio : public engine::Component {
  public:
    enum class State { Up = 0, Down = 1 };

    // Every voice of the keyboard. A voice joins on creation and leaves when destroyed, so
    // a scene torn down in tests leaves nothing dangling.
    static std::vector<OrgKeyAudio*> list;

    OrgKey* key = nullptr;
    int streamId = -100; // -100 before the first note, 0 after a stop
    State state = State::Down;
    bool isPlaying = false;
    // Made at the first press of a sound set with key effects: voice slots are few, and
    // most sets have none.
    std::unique_ptr<platform::AudioVoice> audioSourceMainFx;
    float keyDownTime = -1.f;
    float cVolume = 1.f;
    float volume_main = 0.f;
    float effect_time = 0.f;
    float refresh_sound = 0.f;

    static constexpr float RefreshInterval = 0.0833333358f; // 1/12 s

    OrgKeyAudio();
    ~OrgKeyAudio() override;
    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;

    void OnKeyDown(float cVolume);
    void OnKeyUp();
    void SetVolume(float volume);
    float finialVolume() const;
    bool StreamLive() const { return streamId > 0; }
    // The note's rate: the rate pitch × the key's sample rate factor × the tuning of its pitch
    // class. A sounding note glides to a new rate; the sample stays the one the profile names.
    double Rate() const;
    // The tuning changed: a held note and its key effect go to the key's new rate.
    void Retune();

  private:
    double TuningRate() const;
    const OrgEffect* Effect() const;
    void StopStream();
};

} // namespace navaz
