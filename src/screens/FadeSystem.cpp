#include "screens/FadeSystem.h"

#include <algorithm>

#include "engine/Time.h"
#include "engine/ui/Image.h"

namespace navaz {

void FadeSystem::OnCreate() {
    p = this;
    Apply(level);
}

void FadeSystem::OnDestroy() {
    if (p == this) p = nullptr;
}

void FadeSystem::Apply(float value) {
    level = std::clamp(value, 0.0f, 1.0f);
    if (!_image) return;
    _image->color = engine::Color{0, 0, 0, level};
    _image->SetEnabled(level > 0);
    // Only a black screen catches touches: what shows through a fade takes its taps, so a
    // button is live from the frame it can be seen.
    _image->raycastTarget = level >= 1;
}

// A fade under way goes on from black, so it still ends and calls its `done`.
void FadeSystem::ForceFadeIn() {
    Apply(1);
}

// A new fade replaces the one in progress, so two callers never pull the level both ways.
void FadeSystem::FadeIn(float speed, std::function<void()> done) {
    StopRoutine(running);
    running = StartRoutine(Run(1, speed, std::move(done)));
}

void FadeSystem::FadeOut(float speed, std::function<void()> done) {
    StopRoutine(running);
    running = StartRoutine(Run(0, speed, std::move(done)));
}

engine::Routine FadeSystem::Run(float target, float speed, std::function<void()> done) {
    const float direction = target > level ? 1.0f : -1.0f;
    while (target > 0.5f ? level < 1 : level > 0) {
        co_await engine::NextFrame{};
        Apply(level + direction * GetTime().deltaTime * speed);
    }
    Apply(target);
    if (done) done();
}

} // namespace navaz
