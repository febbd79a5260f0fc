#pragma once
// The pop-up "+N" shown for every coin gain, with its sound. One per scene, `instance`.
// Main thread only.
#include <memory>

#include "engine/Component.h"

namespace engine {
class Animator;
}
namespace engine::ui {
class Text;
}
namespace platform {
class AudioClip;
}

namespace navaz {

class UI_EarnCoinEffect : public engine::Component {
  public:
    static inline UI_EarnCoinEffect* instance = nullptr;

    engine::ui::Text* coinText = nullptr;
    std::shared_ptr<const platform::AudioClip> popAudioClip;
    engine::Animator* animator = nullptr;

    void OnCreate() override;
    void OnDestroy() override;

    static void Show(int count);
    void Pop();
};

} // namespace navaz
