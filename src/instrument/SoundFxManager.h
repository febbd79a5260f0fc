#pragma once

#include "engine/Component.h"

#include <memory>

namespace platform {
class AudioClip;
class AudioEngine;
class AudioVoice;
} // namespace platform

namespace navaz {

// The shared voice for interface sounds (level-up, coins, buying, applause …), on the
// "Sfx" group. One per scene, published as `P`.
class SoundFxManager : public engine::Component {
  public:
    static SoundFxManager* P;

    std::shared_ptr<const platform::AudioClip> audioFx;
    // The shared alert clip (from the shared resources).
    std::shared_ptr<const platform::AudioClip> alertAudioClip;
    std::unique_ptr<platform::AudioVoice> audioSource;
    platform::AudioEngine* audio = nullptr;

    SoundFxManager();
    ~SoundFxManager() override;
    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;

    static void PlaySFX(std::shared_ptr<const platform::AudioClip> clip, float pitch, float volume);
    // Both do nothing while the key-effect setting is off.
    void KeyFx();
    void AlertFx();
};

} // namespace navaz
