/*
 * Shows the new level and pays its gift when the player collects. The animator's state is the only
 * record of whether the panel is up: Show enters "Effect", Shown tests for it, and Collect pays
 * only while it lasts.
 */
#include "rewards/UI_LevelupEffect.h"

#include <string>

#include "bridges/ShareResource.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "instrument/SoundFxManager.h"
#include "persistence/GameManager.h"
#include "persistence/ValueResources.h"

namespace navaz {

void UI_LevelupEffect::OnCreate() {
    instance = this;
    // An animator assigned beforehand is kept.
    if (!animator) animator = GetComponent<engine::Animator>();
}

void UI_LevelupEffect::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void UI_LevelupEffect::Show(int level) {
    if (!instance) return;
    if (instance->levelText) instance->levelText->text = std::to_string(level);
    if (ShareResource::instance) SoundFxManager::PlaySFX(ShareResource::instance->levelupAudioFx, 1, 1);
    if (instance->animator) instance->animator->Play("Effect");
}

bool UI_LevelupEffect::Shown() const {
    return animator && animator->IsInState("Effect");
}

void UI_LevelupEffect::Collect() {
    // One gift per panel: the collect button of a panel on its way out pays nothing more.
    if (!Shown()) return;
    // Leaving "Effect" is what makes Shown refuse the next tap.
    if (animator) animator->Play("Hide");
    GameManager::EarnCoins(ValueResources::instance ? ValueResources::instance->levelupGiftCoins : 0, true);
}

} // namespace navaz
