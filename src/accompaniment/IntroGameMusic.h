#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

#include <memory>
#include <vector>

namespace platform {
class AudioClip;
class AudioEngine;
class AudioVoice;
} // namespace platform

namespace navaz {

// One background piece chosen at random when the menu scene starts, faded out once the
// instrument screen opens.
class IntroGameMusic : public engine::Component {
  public:
    static IntroGameMusic* instance;

    // A piece may still be decoding when the scene starts (null until then); the chosen one
    // starts as soon as it is there.
    std::vector<std::shared_ptr<const platform::AudioClip>> musics;
    std::unique_ptr<platform::AudioVoice> _audioSource;
    bool isEnd = false;

    platform::AudioEngine* audio = nullptr;
    // The keyboard's developer switch; no music in developer mode.
    bool devMode = false;

    IntroGameMusic();
    ~IntroGameMusic() override;
    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;

    void End();

  private:
    engine::Routine PlayWhenDecoded(size_t pick);
    engine::Routine FadeOut();
};

} // namespace navaz
