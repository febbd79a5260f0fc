#pragma once
// The scene's shared sound clips and the store this build is distributed through.
// Main thread only.
#include <memory>

#include "bridges/Market.h"
#include "engine/Component.h"

namespace platform {
class AudioClip;
}

namespace navaz {

class ShareResource : public engine::Component {
  public:
    static inline ShareResource* instance = nullptr;

    std::shared_ptr<const platform::AudioClip> levelupAudioFx;
    std::shared_ptr<const platform::AudioClip> earnCoinsAudioFx;
    std::shared_ptr<const platform::AudioClip> buyAudioClip;
    std::shared_ptr<const platform::AudioClip> alertAudioClip;
    std::shared_ptr<const platform::AudioClip> playAudioClip;
    std::shared_ptr<const platform::AudioClip> cheeringAudioClip;
    Market market = Market::Cafebazaar;

    void OnCreate() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
};

} // namespace navaz
