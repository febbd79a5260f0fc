#pragma once
// The pop-up "+N" shown for every gain of one kind (coins, XP), with its sound. One per scene of
// each kind, `instance` of that kind. Main thread only.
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

template <class Kind> class EarnEffect : public engine::Component {
  public:
    static inline Kind* instance = nullptr;

    engine::ui::Text* coinText = nullptr;
    std::shared_ptr<const platform::AudioClip> popAudioClip;
    engine::Animator* animator = nullptr;

    void OnCreate() override;
    void OnDestroy() override;

    static void Show(int count);
    void Pop();
};

} // namespace navaz
