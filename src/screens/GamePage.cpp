/*
 * Runs the instrument screen's tutorial, XP and ad offers. Opening the page starts the tutorial
 * chain: counted key presses finish the first touch, a delayed hint then points to the rhythm
 * menu, and a tap on the hinted item ends it, with finished steps kept by TutorialManager. Key
 * presses also feed a second counter, paid out as XP at the end of a recording or from the
 * half-second tick. That tick also decides when the two ad buttons are available. A listener id of
 * zero means unsubscribed, which guards against subscribing twice.
 */
#include "screens/GamePage.h"

#include "accompaniment/IntroGameMusic.h"
#include "accompaniment/OrgRitmSystem.h"
#include "base/ServiceRegistry.h"
#include "bridges/AdsBridge.h"
#include "bridges/ShareResource.h"
#include "engine/Animator.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "instrument/OrgManager.h"
#include "persistence/GameManager.h"
#include "persistence/OnlineTimer.h"
#include "persistence/ValueResources.h"
#include "recording/OrgRecordManager.h"
#include "screens/DisplayButtonItem.h"
#include "screens/HandTutorial.h"
#include "screens/MenuManager.h"
#include "screens/OrgMenuManager.h"
#include "screens/RewardsLink.h"
#include "screens/ToastSystem.h"
#include "screens/TutorialManager.h"

namespace navaz {

namespace {
// A key the manager does not know counts as not done, and MarkDone ignores it.
bool Done(const char* key) {
    TutorialItem* t = TutorialManager::GetTutorial(key);
    return t && t->done;
}
void MarkDone(const char* key) {
    if (TutorialItem* t = TutorialManager::GetTutorial(key)) t->SetDone(true);
}
void Show(engine::Node* n, bool shown) {
    if (n) n->SetActive(shown);
}
} // namespace

void GamePage::OnEnable() {
    if (OrgRecordManager* recorder = OrgRecordManager::P) {
        if (earnId == 0)
            earnId = recorder->onKeyDown.AddListener([this](int midi) { earnExByKeydown(midi); });
        // Listens to the end of every recording for good, once: a second listener per return to
        // the screen would only find the counter cleared already.
        if (endRecordId == 0) endRecordId = recorder->onStopRecord.AddListener([this] { OnEndRecord(); });
    }
    // Restarting this clock keeps both ad offers back for the first five seconds after each
    // enable.
    opendTime = GetTime().time;
}

void GamePage::Start() {
    if (tvAdButton) tvAdButton->interactable = false;
}

void GamePage::OnDisable() {
    if (OrgRecordManager* recorder = OrgRecordManager::P) {
        recorder->onKeyDown.RemoveListener(earnId);
        recorder->onKeyDown.RemoveListener(countId);
        recorder->onKeyUp.RemoveListener(upId);
    }
    // Zeroed ids let the next enable or opening subscribe again; endRecordId keeps its value
    // because that listener stays.
    earnId = countId = upId = 0;
    if (OrgMenuManager::instance) OrgMenuManager::instance->onOpenOrgPage.RemoveListener(pageId);
    pageId = 0;
}

void GamePage::OnOpendPage() {
    if (display_normalMode) display_normalMode->SetTrigger("showTrigger");
    if (OrgManager::instance && OrgManager::instance->keyboardAlert)
        OrgManager::instance->keyboardAlert->SetActive(false);
    MarkDone("first_Menu");
    Show(selectRitmTutorialObj, false);
    if (IntroGameMusic::instance) IntroGameMusic::instance->End();

    // The starter rhythm plays on each opening until OnKeyUp marks this step together with the
    // first touch.
    if (!Done("first_Game_music") && firstTutroialRitm) OrgRitmSystem::Play(firstTutroialRitm);
    // A returning player resumes where the chain stopped: no first touch yet brings the swipe hint
    // and the key counters, a first touch without a chosen rhythm brings the rhythm hint, and with
    // both done no hint appears.
    if (Done("Game_firstTouch")) {
        if (!Done("Game_selectRitm")) StartRoutine(RhythmHint());
    } else {
        if (OrgRecordManager* recorder = OrgRecordManager::P) {
            if (countId == 0)
                countId = recorder->onKeyDown.AddListener([this](int midi) { CountKeyDown(midi); });
            if (upId == 0) upId = recorder->onKeyUp.AddListener([this](int midi) { OnKeyUp(midi); });
        }
        Show(swipeTutorialObj, true);
    }
    if (OrgManager::instance) OrgManager::instance->ShakeKeyborad();
}

void GamePage::CountKeyDown(int) {
    ++firstTutorialKeyDownCounter;
}

void GamePage::OnKeyUp(int) {
    // Presses are counted on key down but checked on key up, so the step closes at the first
    // release after five presses; four presses and their releases leave the hint up.
    if (firstTutorialKeyDownCounter < 5) return;
    if (OrgRecordManager* recorder = OrgRecordManager::P) {
        recorder->onKeyDown.RemoveListener(countId);
        recorder->onKeyUp.RemoveListener(upId);
    }
    countId = upId = 0;
    MarkDone("Game_firstTouch");
    MarkDone("first_Game_music");
    Show(swipeTutorialObj, false);
    ToastSystem::Toast("ایول", 3);
    if (!Done("Game_selectRitm")) StartRoutine(RhythmHint());
}

engine::Routine GamePage::RhythmHint() {
    co_await engine::WaitForSeconds(1);
    Show(selectRitmTutorialObj, true);
    // The id guard keeps a repeated hint from adding a second page listener.
    if (OrgMenuManager::instance && pageId == 0)
        pageId = OrgMenuManager::instance->onOpenOrgPage.AddListener(
            [this](const std::string& page) { onOpenOrgPage(page); });
}

void GamePage::onOpenOrgPage(const std::string& page) {
    if (Done("Game_selectRitm")) return;
    // The rhythm page moves the hint from the menu to the item to be tapped, and another page
    // moves it back. If the list has no button for that item, neither hint is shown.
    if (page == "Ritm") {
        Show(selectRitmTutorialObj, false);
        DisplayButtonItem* button =
            OrgMenuManager::instance && selectRitmTutorial
                ? OrgMenuManager::instance->GetDisplayByDatatypeBase(selectRitmTutorial.get())
                : nullptr;
        if (!button) return;
        Show(selectItemRitmTutorialObj, true);
        if (selectItemRitmTutorialObj)
            if (auto* hand = selectItemRitmTutorialObj->GetComponentInChildren<HandTutorial>()) {
                hand->target = &button->GetNode();
                hand->offsetTarget = {1, 0, 0};
            }
        button->onTap.AddListener([this] { DisplayItem_onTap(); });
    } else {
        Show(selectItemRitmTutorialObj, false);
        Show(selectRitmTutorialObj, true);
    }
}

void GamePage::DisplayItem_onTap() {
    // Each visit to the rhythm page adds a tap listener, so one tap may arrive here several times;
    // the first call marks the step and the rest stop here.
    if (Done("Game_selectRitm")) return;
    MarkDone("Game_selectRitm");
    Show(selectItemRitmTutorialObj, false);
}

void GamePage::earnExByKeydown(int) {
    const float now = GetTime().time;
    // Presses within 0.3 seconds of the last counted one are ignored, so a chord counts once. Of
    // presses at 0, 0.2 and 0.4 seconds, the first and third count.
    if (now - lastKeyboarKeyDownTime <= 0.3f) return;
    ++keyDownCounter;
    lastKeyboarKeyDownTime = now;
}

void GamePage::OnEndRecord() {
    // The 101st counted press is the first that pays, which takes over 30 seconds of playing. A
    // smaller count is kept and carries over into later playing.
    if (keyDownCounter <= 100) return;
    GameManager::EarnXp(1);
    keyDownCounter = 0;
}

void GamePage::Update() {
    // The back key, with no window open, is the panel's way back (with the recording question).
    if (GetInput().BackKeyDown() && MenuManager::IsCurrentPage(GetNode()) && !MenuManager::IsOpenWindow() &&
        !AdsBridge::IsShowingVideo() && MenuManager::ClaimBackKey(GetTime().frameCount) &&
        OrgMenuManager::instance)
        OrgMenuManager::instance->GoToBackFromOrg();
    updateTimer += GetTime().deltaTime;
    if (updateTimer <= 0.5f) return;
    // The overshoot is dropped, so a long frame brings one tick rather than several.
    updateTimer = 0;
    Tick();
}

bool GamePage::AdsAllowed() const {
    // Without a ShareResource the fallback market is one that permits ads.
    const Market market = ShareResource::instance ? ShareResource::instance->market : Market::Cafebazaar;
    return market != Market::Iranapps && market != Market::Vas;
}

int GamePage::FreeSlotCoins() const {
    const RewardsLink& rewards = Services().FindOrDefault<RewardsLink>();
    return rewards.freeVideoCoinEarn ? rewards.freeVideoCoinEarn() : 0;
}

OnlineTimer* GamePage::FreeSlotTimer() const {
    const RewardsLink& rewards = Services().FindOrDefault<RewardsLink>();
    return rewards.freeVideoTimer ? rewards.freeVideoTimer() : nullptr;
}

void GamePage::Tick() {
    const float now = GetTime().time;
    const bool recording =
        OrgRecordManager::P && OrgRecordManager::P->status == OrgRecordManager::Status::Recording;
    // Pays for playing outside a recording, up to level 2 and after a pause of more than a second.
    // During a recording the count is left for OnEndRecord; both reset it, so the same presses are
    // not paid twice.
    if (keyDownCounter > 100 && now - lastKeyboarKeyDownTime > 1 && GameManager::level() <= 2 && !recording) {
        GameManager::EarnXp(1);
        keyDownCounter = 0;
    }
    const bool waited = now - opendTime > 5;
    const int wait = ValueResources::instance ? ValueResources::instance->videoCoin_videoLengthTimer : 0;
    OnlineTimer* timer = FreeSlotTimer();
    // With no timer the slot stays closed. The wait must be exceeded, not just reached: at a wait
    // of 60, an elapsed 60 is still too early.
    const bool slotReady = timer && timer->elapsedTime > wait;
    Show(freeVideoButton, waited && slotReady && AdsBridge::IsReady("MainVideo") && AdsAllowed());
    if (tvAdButton) tvAdButton->interactable = waited && AdsBridge::IsReady("TVAd") && AdsAllowed();
}

void GamePage::OnTapFreeVideo() {
    // Hidden at once against a second tap; a later Tick shows it again if its conditions still
    // hold.
    Show(freeVideoButton, false);
    const int coins = FreeSlotCoins();
    AdsBridge::ShowVideo("MainVideo", [this, coins](const AdsBridge::Result& r) {
        // Only a completed video pays and restarts the timer. A dismissed one leaves the timer
        // alone and explains why no coins came; other results pass silently.
        if (r.Status == AdsBridge::Result::Type::Complete) {
            GameManager::EarnCoins(coins, true);
            if (OnlineTimer* timer = FreeSlotTimer()) timer->ResetTimer();
        } else if (r.Status == AdsBridge::Result::Type::Diss) {
            ToastSystem::Toast("برای دریافت سکه ویدیو رو تا آخر ببین", 3);
        }
    });
}

void GamePage::ShowTvAd() {
    const RewardsLink& rewards = Services().FindOrDefault<RewardsLink>();
    if (rewards.showTvAd) rewards.showTvAd("MainNativeBanner");
}

} // namespace navaz
