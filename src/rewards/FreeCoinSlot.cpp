/*
 * Runs one offer of free coins, with the behaviour chosen by `type` in Start and Tap. A video pays
 * from the ad's result callback and restarts the timer. Follow and share offers open an outside
 * page, then AwayCheck compares the clock with tapTime and calls Done, which marks doneKey and
 * pays. A plain link only opens its address.
 */
#include "rewards/FreeCoinSlot.h"

#include <algorithm>
#include <cmath>

#include "bridges/AdsBridge.h"
#include "bridges/BrimoUtil.h"
#include "bridges/ShareResource.h"
#include "engine/Node.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "persistence/GameManager.h"
#include "persistence/OnlineTimer.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "screens/MessageWindow.h"

namespace navaz {

namespace {
// The wait between videos in seconds; without the catalogue it is 0.
int VideoWait() {
    return ValueResources::instance ? ValueResources::instance->videoCoin_videoLengthTimer : 0;
}
} // namespace

void FreeCoinSlot::Start() {
    if (type == FreeSlotType::Dokan) {
        GetNode().SetActive(false);
        return;
    }
    if (eranCoinTxt) eranCoinTxt->text = engine::ui::UiContext::Shape(std::to_string(coinEarn) + " سکه");
    RefreshView();
    if (type == FreeSlotType::videoAd) {
        Refresh();
        InvokeRepeating([this] { Refresh(); }, 0.3f, 0.3f);
    }
}

bool FreeCoinSlot::Waiting() const {
    // firstVideo is set by a completed video; until then the slot is ready whatever the timer
    // says. A slot without a timer never waits.
    return timer && timer->elapsedTime < VideoWait() && SaveSystem::GetBool(SaveKeys::firstVideo, false);
}

std::string FreeCoinSlot::Countdown(int64_t seconds) {
    // 3725 seconds give 1, 62 % 60 = 2 and 5, shown as 1:2':5"; a negative value shows as zero.
    seconds = std::max<int64_t>(0, seconds);
    return std::to_string(seconds / 3600) + ":" + std::to_string(seconds / 60 % 60) +
           "':" + std::to_string(seconds % 60) + "\"";
}

void FreeCoinSlot::Refresh() {
    if (!timerTxt) return;
    if (Waiting()) {
        const double remaining = VideoWait() - timer->elapsedTime;
        // Rounded up, so the last 0.8 seconds still show as 1 and the label never reads zero while
        // the slot waits.
        timerTxt->text = Countdown(int64_t(std::ceil(remaining)));
    } else {
        timerTxt->text = engine::ui::UiContext::Shape("ویدیو جایزه ای");
    }
}

void FreeCoinSlot::RefreshView() {
    // A slot with an empty doneKey never counts as done and stays tappable.
    const bool done = !doneKey.empty() && SaveSystem::GetBool(doneKey, false);
    if (doneView) doneView->SetActive(done);
    if (view) {
        view->interactable = !done;
        view->alpha = done ? 0.3f : 1.0f;
    }
}

void FreeCoinSlot::Tap() {
    // Taken before the page opens, because AwayCheck measures the absence from here.
    tapTime = GameManager::LocalNow();
    const Market market = ShareResource::instance ? ShareResource::instance->market : Market::Cafebazaar;
    switch (type) {
    case FreeSlotType::link:
        BrimoUtil::OpenUrl(market == Market::Cafebazaar ? data : myket_data);
        break;
    case FreeSlotType::videoAd: {
        if (Waiting()) {
            MessageWindow::showDialog("لطفا تا آماده شدن ویدیو صبر کنید");
            return;
        }
        const int coins = coinEarn;
        // The callback keeps this raw pointer, so the timer must still exist when the video ends.
        OnlineTimer* slotTimer = timer;
        // The slot's window may be closed by the time the video ends: the answer holds no slot.
        AdsBridge::ShowVideo("MainVideo", [coins, slotTimer](const AdsBridge::Result& r) {
            // Only a video watched to the end pays and restarts the wait; one broken off leaves
            // the timer alone, so the player can try again at once.
            if (r.Status == AdsBridge::Result::Type::Complete) {
                SaveSystem::SetBool(SaveKeys::firstVideo, true);
                GameManager::EarnCoins(coins, true);
                if (slotTimer) slotTimer->ResetTimer();
            } else if (r.Status == AdsBridge::Result::Type::Diss) {
                MessageWindow::showDialog("ویدیو تا آخر دیده نشد");
            }
        });
        break;
    }
    case FreeSlotType::InstaPage:
        BrimoUtil::OpenInstagram(data);
        StartRoutine(AwayCheck("لطفا پیج رو فالو کن تا جایزه رو دریافت کنی"));
        break;
    case FreeSlotType::shareLink:
        // The share page of a messenger with the app's link; taken once the player was away
        // long enough to send it, as the follow check does.
        if (data.empty() || !BrimoUtil::OpenUrl(data)) return;
        StartRoutine(AwayCheck("متن رو ارسال کن تا جایزه رو دریافت کنی"));
        break;
    case FreeSlotType::Dokan:
        break;
    }
}

engine::Routine FreeCoinSlot::AwayCheck(std::string message) {
    // The game clock stands still while the app is in the background: the wait ends after the
    // player comes back.
    co_await engine::WaitForSeconds(0.2f);
    // The local clock runs on while the player is away: a return after 3 seconds gives about 3.2
    // and the message, one after 8 gives about 8.2 and the reward.
    if (GameManager::LocalNow() - tapTime > 5)
        Done();
    else
        MessageWindow::showDialog(message);
}

void FreeCoinSlot::Done() {
    // Taken already (a second follow check): the reward is paid once.
    if (!doneKey.empty() && SaveSystem::GetBool(doneKey, false)) return;
    // Stored before RefreshView, which reads the key back to dim the slot.
    if (!doneKey.empty()) SaveSystem::SetBool(doneKey, true);
    RefreshView();
    GameManager::EarnCoins(coinEarn, true);
}

} // namespace navaz
