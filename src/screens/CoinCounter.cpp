/*
 * Listens for coin changes while enabled and rereads the balance on each event; a zero listener id
 * means unsubscribed, so enabling twice adds no second listener.
 */
#include "screens/CoinCounter.h"

#include <string>

#include "engine/ui/Text.h"
#include "persistence/GameManager.h"

namespace navaz {

void CoinCounter::OnEnable() {
    if (listener == 0) listener = GameManager::onChangeCoins.AddListener([this](int) { Refresh(); });
    Refresh();
}

void CoinCounter::OnDisable() {
    GameManager::onChangeCoins.RemoveListener(listener);
    listener = 0;
}

void CoinCounter::Refresh() {
    if (!text) return;
    const int coins = GameManager::coins();
    text->text = coins == -1 ? "\u221E" : std::to_string(coins);
}

} // namespace navaz
