#pragma once
// The full-screen black fade. A clear fade paints nothing and lets every touch through.
// Main thread only.
#include <functional>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace engine::ui {
class Image;
}

namespace navaz {

class FadeSystem : public engine::Component {
  public:
    static inline FadeSystem* p = nullptr;

    engine::ui::Image* _image = nullptr;

    void OnCreate() override;
    void OnDestroy() override;

    void ForceFadeIn();
    // Towards 1 (black) or 0 (clear) at `speed` levels per second, then `done`.
    void FadeIn(float speed, std::function<void()> done = {});
    void FadeOut(float speed, std::function<void()> done = {});

    float Level() const { return level; }

  private:
    engine::Routine Run(float target, float speed, std::function<void()> done);
    void Apply(float value);

    float level = 0;
    engine::RoutineHandle running;
};

} // namespace navaz
