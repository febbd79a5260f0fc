/*
 * Pops up "+N" for a coin gain: Show writes the number, plays the earning sound and fires the
 * animator trigger on the live instance, leaving out whichever part is absent. A count of zero or
 * less shows nothing. Pop plays the component's own clip.
 */
#include "rewards/UI_EarnCoinEffect.h"

#include <string>

#include "bridges/ShareResource.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ui/Text.h"
#include "instrument/SoundFxManager.h"

namespace navaz {

void UI_EarnCoinEffect::OnCreate() {
    instance = this;
    animator = GetComponent<engine::Animator>();
}

void UI_EarnCoinEffect::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void UI_EarnCoinEffect::Show(int count) {
    if (count <= 0 || !instance) return;
    if (instance->coinText) instance->coinText->text = "+" + std::to_string(count);
    if (ShareResource::instance) SoundFxManager::PlaySFX(ShareResource::instance->earnCoinsAudioFx, 1, 1);
    if (instance->animator) instance->animator->SetTrigger("effect");
}

void UI_EarnCoinEffect::Pop() {
    SoundFxManager::PlaySFX(popAudioClip, 1, 1);
}

} // namespace navaz
