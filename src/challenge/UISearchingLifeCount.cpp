/*
 * Joins the current and maximum life from GameManager into one text each time LifeRefresh is
 * called.
 */
#include "challenge/UISearchingLifeCount.h"

#include <string>

#include "engine/ui/Text.h"
#include "persistence/GameManager.h"

namespace navaz {

void UISearchingLifeCount::LifeRefresh() {
    if (text) text->text = std::to_string(GameManager::life()) + "/" + std::to_string(GameManager::maxLife);
}

} // namespace navaz
