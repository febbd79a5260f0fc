/*
 * Shows a gain as "+N" with a sound and an animation, written once for each kind of gain. Show
 * works on the instance that OnCreate registered; Pop plays the component's own clip.
 */
#include "rewards/EarnEffect.h"

#include <string>

#include "bridges/ShareResource.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ui/Text.h"
#include "instrument/SoundFxManager.h"
#include "rewards/UI_EarnCoinEffect.h"
#include "rewards/UI_EarnXpEffect.h"

namespace navaz {

template <class Kind> void EarnEffect<Kind>::OnCreate() {
    // The cast holds because each Kind derives from EarnEffect<Kind>.
    instance = static_cast<Kind*>(this);
    animator = GetComponent<engine::Animator>();
}

template <class Kind> void EarnEffect<Kind>::OnDestroy() {
    if (instance == this) instance = nullptr;
}

template <class Kind> void EarnEffect<Kind>::Show(int count) {
    if (count <= 0 || !instance) return;
    if (instance->coinText) instance->coinText->text = "+" + std::to_string(count);
    if (ShareResource::instance) SoundFxManager::PlaySFX(ShareResource::instance->earnCoinsAudioFx, 1, 1);
    if (instance->animator) instance->animator->SetTrigger("effect");
}

template <class Kind> void EarnEffect<Kind>::Pop() {
    SoundFxManager::PlaySFX(popAudioClip, 1, 1);
}

// The template's bodies are in this .cpp, so a new Kind needs its own line here or it fails to
// link.
template class EarnEffect<UI_EarnCoinEffect>;
template class EarnEffect<UI_EarnXpEffect>;

} // namespace navaz
