#include "screens/MiniProfile.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "persistence/GameManager.h"
#include "persistence/ValueResources.h"
#include "screens/UI_Avatar.h"

namespace navaz {

void MiniProfile::OnEnable() {
    if (xpListener == 0) xpListener = GameManager::onChangeXp.AddListener([this](int) { Refresh(); });
    if (levelListener == 0)
        levelListener = GameManager::onChangeLevel.AddListener([this](int) { Refresh(); });
    Refresh();
}

void MiniProfile::OnDisable() {
    GameManager::onChangeXp.RemoveListener(xpListener);
    GameManager::onChangeLevel.RemoveListener(levelListener);
    xpListener = levelListener = 0;
}

void MiniProfile::Refresh() {
    using engine::ui::UiContext;
    if (avatar) {
        avatar->ShowDefault();
        avatar->Bind(GameManager::avatar());
    }
    const std::string name = GameManager::nickName();
    if (nickname) nickname->text = UiContext::Shape(name.empty() ? "نوازنده تازه‌کار" : name);
    const int lvl = GameManager::level();
    if (level) level->text = UiContext::Shape("سطح " + std::to_string(lvl));
    // The points needed, truncated as the text shows them; the bar runs on the curve's own value.
    const float curve =
        ValueResources::instance ? ValueResources::instance->levelToMaxXp.Evaluate(float(lvl)) : 0;
    const int xp = GameManager::xp();
    if (xpText) xpText->text = std::to_string(xp) + "/" + std::to_string(int(std::trunc(curve)));
    if (xpFill) xpFill->fillAmount = curve > 0 ? std::clamp(float(xp) / curve, 0.f, 1.f) : 0.f;
}

} // namespace navaz
