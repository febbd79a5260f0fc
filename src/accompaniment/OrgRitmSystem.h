#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

#include <filesystem>
#include <memory>

namespace platform {
class AudioEngine;
class AudioMixer;
class AudioVoice;
} // namespace platform

namespace navaz {

class RitmData;

// The rhythm player: an optional start clip once, then the loop, on one voice routed
// through the "Rhythm" mixer group, faded in and out, with the rhythm pitch applied through
// the mixer's "Pitch"/"PitchShifter". One per scene, published as `instance`.
class OrgRitmSystem : public engine::Component {
  public:
    static OrgRitmSystem* instance;

    std::shared_ptr<RitmData> current;
    std::unique_ptr<platform::AudioVoice> audioSource;
    platform::AudioMixer* mixer = nullptr;
    float pitch = 1.f;
    float pirchShifter = 1.f;
    float volume = 0.f;
    bool end = false;
    bool latencyDetectionFlag = false;
    float latencyDetectionTimer = 0.f;

    // Wired by the scene assembly; the voice is made on creation from `audio`.
    platform::AudioEngine* audio = nullptr;
    std::filesystem::path assetsRoot;

    OrgRitmSystem();
    ~OrgRitmSystem() override;
    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;

    static void Play(std::shared_ptr<RitmData> ritm);
    void End();
    void Refresh();

  private:
    void Resync();
    engine::Routine PlayRoutine(std::shared_ptr<RitmData> ritm);
    // A newer Play or an End supersedes a routine still waiting on its start clip, so the
    // earlier rhythm's loop never takes the voice back after the player chose otherwise.
    int playGeneration = 0;
};

} // namespace navaz
