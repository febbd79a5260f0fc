/*
 * Shows an overlay while a routine runs and scales a bar to the larger of two values: the progress
 * callers report and a simulated one that Update eases towards 0.8. Loading starts IELoading,
 * which resets both values, raises the animator's "show" flag, awaits the work and lowers the flag
 * again.
 */
#include "screens/LoadingSystem.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Time.h"

namespace navaz {

void LoadingSystem::OnCreate() {
    p = this;
    if (!_animator) _animator = GetComponent<engine::Animator>();
}

void LoadingSystem::OnDestroy() {
    if (p == this) p = nullptr;
}

void LoadingSystem::Show(float value) {
    shownProgress = std::clamp(value, 0.0f, 1.0f);
    if (!progressTransform) return;
    auto s = progressTransform->LocalScale();
    progressTransform->SetLocalScale({shownProgress, s.y, s.z});
}

void LoadingSystem::SetProgress(float value) {
    realProgress = std::clamp(value, 0.0f, 1.0f);
    Show(std::max(realProgress, fakeProgress));
}

void LoadingSystem::Update() {
    // Closes a share of the remaining gap: with 0.1 s frames, 0 becomes 0.08, then 0.152. The cap
    // at 1 keeps a long frame from overshooting 0.8.
    fakeProgress += (0.8f - fakeProgress) * std::min(1.0f, GetTime().deltaTime);
    Show(std::max(realProgress, fakeProgress));
}

void LoadingSystem::Loading(engine::Routine process, std::function<void(float)>, bool fake) {
    fakeProgress = 0;
    fakeLoading = fake;
    StartRoutine(IELoading(std::move(process), fake));
}

engine::Routine LoadingSystem::IELoading(engine::Routine process, bool fake) {
    LoadingSystem* self = p;
    // Without an overlay the work still runs; just the display is skipped.
    if (!self) {
        co_await std::move(process);
        co_return;
    }
    self->fakeProgress = 0;
    self->fakeLoading = fake;
    self->realProgress = 0;
    self->SetProgress(0);
    if (self->_animator) self->_animator->SetBool("show", true);
    co_await std::move(process);
    // The bar jumps to full and stays 0.2 s, so that the player can see it complete.
    if (self->fakeLoading) {
        self->fakeLoading = false;
        self->SetProgress(1);
        co_await engine::WaitForSeconds(0.2);
    }
    self->Close();
}

void LoadingSystem::Close() {
    if (_animator) _animator->SetBool("show", false);
}

bool LoadingSystem::Shown() const {
    return _animator && _animator->GetBool("show");
}

} // namespace navaz
