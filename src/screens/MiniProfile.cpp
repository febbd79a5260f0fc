/*
 * Writes nickname, level and XP into the strip and fills its bar. Enabling subscribes to XP and
 * level changes and disabling unsubscribes; each event redraws everything and ignores the value it
 * carries.
 */
#include "screens/MiniProfile.h"

#include <algorithm>
#include <string>

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "persistence/GameManager.h"

namespace navaz {

void MiniProfile::OnEnable() {
    // An id of 0 means not subscribed, so a repeated enable adds no second listener.
    if (xpListener == 0) xpListener = GameManager::onChangeXp.AddListener([this](int) { Refresh(); });
    if (levelListener == 0)
        levelListener = GameManager::onChangeLevel.AddListener([this](int) { Refresh(); });
    // Catches up on changes made while the listeners were off.
    Refresh();
}

void MiniProfile::OnDisable() {
    GameManager::onChangeXp.RemoveListener(xpListener);
    GameManager::onChangeLevel.RemoveListener(levelListener);
    xpListener = levelListener = 0;
}

void MiniProfile::Refresh() {
    using engine::ui::UiContext;
    const std::string name = GameManager::nickName();
    if (nickname) nickname->text = UiContext::Shape(name.empty() ? "نوازنده تازه‌کار" : name);
    const int lvl = GameManager::level();
    if (level) level->text = UiContext::Shape("سطح " + std::to_string(lvl));
    // At least 1, so the fill never divides by zero. 150 of 200 XP fills 0.75.
    const int need = std::max(1, GameManager::MaxXpOfLevel(lvl));
    const int xp = GameManager::xp();
    if (xpText) xpText->text = std::to_string(xp) + " / " + std::to_string(need);
    if (xpFill) xpFill->fillAmount = std::clamp(float(xp) / float(need), 0.f, 1.f);
}

} // namespace navaz
