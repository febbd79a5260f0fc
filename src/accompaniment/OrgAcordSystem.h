#pragma once

#include "engine/Component.h"

#include <filesystem>
#include <memory>

namespace platform {
class AudioEngine;
class AudioVoice;
} // namespace platform

namespace navaz {

class AcordData;
struct Tempo;

// The chord loop player: one looping voice on the "Chord" group, faded in and out.
class OrgAcordSystem : public engine::Component {
  public:
    static OrgAcordSystem* instance;

    std::unique_ptr<platform::AudioVoice> audioSource;
    std::shared_ptr<AcordData> current;
    float volume = 0.f;
    bool end = false;

    platform::AudioEngine* audio = nullptr;
    std::filesystem::path assetsRoot;

    OrgAcordSystem();
    ~OrgAcordSystem() override;
    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;

    static void Play(std::shared_ptr<AcordData> data);
    void End();

    // Chord clip frames to each rhythm clip frame that make the chord loop last a whole number of
    // the rhythm's bars at the least stretch, its bars falling on the rhythm's where a stretch
    // within a quarter allows it; 0 when either tempo is unknown.
    static double FollowRatio(const Tempo& rhythm, const Tempo& chord);
};

} // namespace navaz
