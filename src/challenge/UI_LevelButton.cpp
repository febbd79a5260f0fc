/*
 * Switches a level button between its closed and open look by toggling nodes, then rewrites both
 * numbers from levelNumber; unset references are skipped.
 */
#include "challenge/UI_LevelButton.h"

#include <string>

#include "engine/Node.h"
#include "engine/ui/Text.h"

namespace navaz {

namespace {

void Shown(engine::Node* node, bool shown) {
    if (node) node->SetActive(shown);
}

} // namespace

void UI_LevelButton::Lock() {
    if (numberText) numberText->GetNode().SetActive(false);
    for (engine::Node* star : {star1, star2, star3})
        Shown(star, false);
    Shown(lockIcon, true);
    Refresh();
}

void UI_LevelButton::UnLock() {
    if (numberText) numberText->GetNode().SetActive(true);
    for (engine::Node* star : {star1, star2, star3})
        Shown(star, true);
    Shown(lockIcon, false);
    Refresh();
}

void UI_LevelButton::Refresh() {
    if (numberText) numberText->text = std::to_string(levelNumber);
    // The cast drops the fraction: level 3 gives about 4.2 and shows 4, level 8 gives 11.2 and
    // shows 11.
    if (numberTextSmall) numberTextSmall->text = std::to_string(static_cast<int>(levelNumber * 1.4));
}

} // namespace navaz
