#pragma once
// The level-up panel: the new level, a sound, and a collect button that pays the level-up gift.
// One per scene, `instance`. Main thread only.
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

class UI_LevelupEffect : public engine::Component {
  public:
    static inline UI_LevelupEffect* instance = nullptr;

    engine::ui::Text* levelText = nullptr;
    std::shared_ptr<const platform::AudioClip> popAudioClip;
    engine::Animator* animator = nullptr;

    void OnCreate() override;
    void OnDestroy() override;

    static void Show(int level);
    void Collect();
    bool Shown() const;
};

} // namespace navaz
