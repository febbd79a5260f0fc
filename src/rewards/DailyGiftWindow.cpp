/*
 * Picks one random entry of the gift pool when the player collects, pays it if it is coins, and
 * returns control to the code that opened the window. showDialog stores the caller's actions on
 * the live instance, and does nothing without one.
 */
#include "rewards/DailyGiftWindow.h"

#include "engine/Random.h"
#include "engine/World.h"
#include "persistence/GameManager.h"
#include "persistence/GiftData.h"
#include "persistence/ValueResources.h"

namespace navaz {

void DailyGiftWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void DailyGiftWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void DailyGiftWindow::showDialog(std::function<void()> yes, std::function<void()> no) {
    if (!instance) return;
    instance->yesAction = std::move(yes);
    instance->noAction = std::move(no);
    instance->Show();
}

void DailyGiftWindow::Collect() {
    // One collect per opening: a second tap while the window fades out is no second gift.
    if (IsClosing()) return;
    lastGift = nullptr;
    const ValueResources* values = ValueResources::instance;
    if (values && !values->dailyGift.empty()) {
        const auto& pool = values->dailyGift;
        // A pointer into the catalogue's pool, not a copy, so it holds only while that pool stays
        // unchanged.
        lastGift = &pool[size_t(GetWorld().GetRandom().Range(0, int(pool.size())))];
        if (lastGift->type == GiftData::Type::Coin)
            if (auto coins = GameManager::formatCultureInfo.ParseInt32(lastGift->data))
                GameManager::EarnCoins(*coins, true);
    }
    GameManager::RefreshDailyGiftLocalNotif();
    // Moved to a local first, so the window holds no action any more when the caller's code runs.
    auto action = std::move(yesAction);
    yesAction = nullptr;
    noAction = nullptr;
    if (action) action();
    Close();
}

} // namespace navaz
