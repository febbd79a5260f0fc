/*
 * Loads and stores one step's done flag under that step's own key.
 */
#include "screens/TutorialItem.h"

#include "persistence/GameManager.h"
#include "persistence/SaveSystem.h"

namespace navaz {

void TutorialItem::Init() {
    done = SaveSystem::GetBool(SaveKey(), false);
}

void TutorialItem::SetDone(bool b) {
    done = b;
    // Passing false takes no XP back.
    if (b && earnXp > 0) GameManager::EarnXp(earnXp);
    SaveSystem::SetBool(SaveKey(), b);
    SaveSystem::Save();
}

} // namespace navaz
