/*
 * Refreshes the hub whenever the page opens: badge, tutorial hint and button locks first, then at
 * most one prompt. The daily gift goes first, and when it is offered the rating request waits for
 * another opening. The gift date and the rating answers are kept in SaveSystem, and the callbacks
 * handed to the prompts update them.
 */
#include "screens/MainMenuPage.h"

#include <chrono>

#include "base/ServiceRegistry.h"
#include "bridges/AdsBridge.h"
#include "bridges/ShareResource.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "persistence/DateTime.h"
#include "persistence/GameManager.h"
#include "persistence/OnlineTimer.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "screens/ExitQuestion.h"
#include "screens/MenuManager.h"
#include "screens/RewardsLink.h"
#include "screens/ToastSystem.h"
#include "screens/TutorialManager.h"
#include "screens/UIBadge.h"
#include "screens/YesNoWindow.h"
#include "screens/_5StarsWindow.h"

namespace navaz {

namespace {

// 1 to 366, from the calendar date of a DateTime.
int DayOfYear(DateTime t) {
    using namespace std::chrono;
    int64_t days = t.seconds / 86400;
    // Integer division rounds towards zero, so a negative time with a remainder needs one day
    // less: -1 s gives 0, corrected to -1.
    if (t.seconds % 86400 < 0) --days;
    // Rebases the count to 1970-01-01, the epoch of sys_days.
    const sys_days d{std::chrono::days{days - DateTime::UnixEpochSeconds / 86400}};
    const year_month_day ymd{d};
    const sys_days first{ymd.year() / January / 1};
    // 1 January differs by 0 and gives 1; 1 February gives 32.
    return int((d - first).count()) + 1;
}

// A tutorial that is not found counts as not done, which keeps the buttons locked and the gift
// back.
bool FirstMenuDone() {
    TutorialItem* t = TutorialManager::GetTutorial("first_Menu");
    return t && t->done;
}

} // namespace

int MainMenuPage::FreeCoinCount() const {
    int count = 0;
    if (!SaveSystem::GetBool(SaveKeys::instaFollow, false)) ++count;
    if (!SaveSystem::GetBool(SaveKeys::shareLink, false)) ++count;
    const int wait = ValueResources::instance ? ValueResources::instance->videoCoin_videoLengthTimer : 0;
    // The timer must have passed the configured length, not just reached it. Without
    // ValueResources the length is 0; without a timer this point is not counted.
    if (freeCoinTimer && freeCoinTimer->elapsedTime > wait) ++count;
    return count;
}

void MainMenuPage::UpdateFreeCoinBadget() {
    if (freeCoinBadge) freeCoinBadge->Set(FreeCoinCount());
}

void MainMenuPage::OnOpendPage() {
    UpdateFreeCoinBadget();
    if (tutorial_first) tutorial_first->SetActive(false);
    const bool firstDone = FirstMenuDone();
    if (!firstDone && tutorial_first) tutorial_first->SetActive(true);
    if (freeCoinRoot) freeCoinRoot->SetActive(true);
    if (onlineBtn) onlineBtn->interactable = firstDone;
    if (storyModeBtn) storyModeBtn->interactable = firstDone;
    // Must follow the line that switches the root on, since it overrides it for this market.
    if (ShareResource::instance && ShareResource::instance->market == Market::Vas && freeCoinRoot)
        freeCoinRoot->SetActive(false);

    const DateTime now = GameManager::LocalNow();
    // With no date stored yet, yesterday is written, so today already counts as a new day.
    if (!SaveSystem::HasHey(SaveKeys::prevDailyGiftTimer)) {
        SaveSystem::SetString(SaveKeys::prevDailyGiftTimer,
                              GameManager::formatCultureInfo.FormatDate(now.AddSeconds(-86400)));
        SaveSystem::Save();
    }
    // A date that does not read counts as yesterday: the player gets today's gift rather than
    // never another one.
    const DateTime previous =
        GameManager::formatCultureInfo.ParseDate(SaveSystem::GetString(SaveKeys::prevDailyGiftTimer, ""))
            .value_or(now.AddSeconds(-86400));
    const RewardsLink& rewards = Services().FindOrDefault<RewardsLink>();
    // While the tutorial step is open the stored date stays untouched, so the gift is still due at
    // a later opening.
    if (DayOfYear(now) != DayOfYear(previous) && firstDone && rewards.showDailyGift) {
        rewards.showDailyGift(
            [] {
                // Written when the callback runs, not when the gift is offered. The clock is read
                // again because midnight may have passed in between.
                SaveSystem::SetString(SaveKeys::prevDailyGiftTimer,
                                      GameManager::formatCultureInfo.FormatDate(GameManager::LocalNow()));
                SaveSystem::Save();
            },
            {});
        return;
    }
    RatingRequest();
}

void MainMenuPage::RatingRequest() {
    const OnlineTimer::Seams& online = Services().FindOrDefault<OnlineTimer::Seams>();
    const bool loggedIn = online.isLogin && online.isLogin();
    // Goes on only for a logged-in player, from the second open, with at most 2 refusals stored,
    // no rating given and more than 20 s on the engine clock. The flag limits it to one request
    // per page object.
    if (!loggedIn || flag || GameManager::openCount() <= 1 ||
        SaveSystem::GetInt(SaveKeys::rate5StarsIgnore, 0) > 2 ||
        SaveSystem::GetBool(SaveKeys::rate5StarsDone, false) || GetTime().time <= 20)
        return;
    flag = true;
    _5StarsWindow::showDialog(
        [] {
            // The store's own page opens on Android builds only; the desktop has no store app.
            SaveSystem::SetBool(SaveKeys::rate5StarsDone, true);
            SaveSystem::Save();
            ToastSystem::Toast("از بابت ارسال نظرتون بسیار سپاسگزاریم", 3);
        },
        [] {
            // The third refusal stores 3, which exceeds the limit of 2 and ends the requests.
            SaveSystem::SetInt(SaveKeys::rate5StarsIgnore,
                               SaveSystem::GetInt(SaveKeys::rate5StarsIgnore, 0) + 1);
            SaveSystem::Save();
        });
}

void MainMenuPage::Update() {
    ExitQuestion::AskOnBack(*this);
}

} // namespace navaz
