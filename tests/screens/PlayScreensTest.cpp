// The main menu, the play screen and the instrument panel in the real headless app: touches on
// the drawn elements, found by node path, and what the player then sees and hears.
#include <gtest/gtest.h>

#include "accompaniment/OrgPadSystem.h"
#include "accompaniment/OrgRitmSystem.h"
#include "base/ServiceRegistry.h"
#include "bridges/AdsBridge.h"
#include "common/PlayApp.h"
#include "engine/Animator.h"
#include "engine/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/UiContext.h"
#include "instrument/OrgManager.h"
#include "persistence/GameManager.h"
#include "persistence/GiftData.h"
#include "persistence/OnlineTimer.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "recording/OrgRecordManager.h"
#include "rewards/BuyWindow.h"
#include "rewards/DailyGiftWindow.h"
#include "screens/AdVideoOverlay.h"
#include "screens/GamePage.h"
#include "screens/HandTutorial.h"
#include "screens/MainMenuPage.h"
#include "screens/MenuManager.h"
#include "screens/MessageWindow.h"
#include "screens/SignImage.h"
#include "screens/ToastSystem.h"
#include "screens/TutorialManager.h"
#include "screens/YesNoWindow.h"
#include "screens/_5StarsWindow.h"

namespace {

using navaz::DateTime;
using navaz::GameManager;
using navaz::SaveKeys;
using navaz::SaveSystem;

// Plain character pointers, so a caller wraps them in std::string before adding a child path.
constexpr const char* Menu = "Canvas/Pages/MainMenu";
constexpr const char* Game = "Canvas/Pages/Game";

// A step that isn't found reads as not done, so a misspelt key would also satisfy a check for
// false.
bool Done(const char* step) {
    navaz::TutorialItem* t = navaz::TutorialManager::GetTutorial(step);
    return t && t->done;
}

// The node itself must carry the Button, as the result of the lookup is used directly.
bool Interactable(engine::Node& n) {
    return n.GetComponent<engine::ui::Button>()->interactable;
}

// A window that is closing still has an active node and counts as closed here, so a check needn't
// wait for the end of its animation. A null instance counts as closed too.
bool WindowOpen(navaz::Window* w) {
    return w && w->GetNode().ActiveSelf() && !w->IsClosing();
}

// Texts on screen are held in shaped form, so an expected Persian string has to go through the
// same shaping before the two are compared.
std::string Shaped(const std::string& raw) {
    return engine::ui::UiContext::Shape(raw);
}

// The texts of the toasts on screen.
std::vector<std::string> Toasts(PlayApp& t) {
    std::vector<std::string> out;
    engine::Node* stack = t.Find("Canvas/Overlay/ToastLayer/Toasts");
    // A stack that isn't found gives an empty list instead of a failure.
    for (int i = 0; stack && i < stack->ChildCount(); ++i)
        if (auto* text = stack->GetChild(i)->GetComponentInChildren<engine::ui::Text>())
            out.push_back(text->text);
    return out;
}

// The whole text must match, and a toast left from an earlier step matches as well while it is on
// screen.
bool Toasted(PlayApp& t, const std::string& raw) {
    for (const std::string& s : Toasts(t))
        if (s == Shaped(raw)) return true;
    return false;
}

bool Recording() {
    return navaz::OrgRecordManager::P &&
           navaz::OrgRecordManager::P->status == navaz::OrgRecordManager::Status::Recording;
}

// The recorded events' names and values, as "RITM tehrani".
std::vector<std::string> RecordedEvents() {
    std::vector<std::string> out;
    // Name and value are optional. A missing one becomes an empty string, and the space between
    // them stays.
    for (const auto& e : navaz::OrgRecordManager::P->currentClip.events)
        out.push_back(std::string(e.name.value_or("")) + " " + std::string(e.value.value_or("")));
    return out;
}

// SetUp only launches the app and stops at the first page, so that a test can change saved values
// and services before the menu opens and reads them.
struct MainMenu : PlayApp {
    void SetUp() override { Launch(""); }
    void OpenMenu() {
        Tap("Canvas/Pages/EnterPage/StartButton");
        Seconds(0.5);
    }
};

// The stored date is already a day old, so the gift is due from the start. What holds it back is
// the unfinished first step, and one visit to the play screen lifts that.
TEST_F(MainMenu, AFirstStartShowsTheFirstStepHintWithOnlineAndChallengeLockedAndNoGift) {
    OpenMenu();
    ASSERT_TRUE(Shown(Menu));
    EXPECT_TRUE(Shown(std::string(Menu) + "/TutorialFirst"));
    EXPECT_FALSE(Interactable(Node(std::string(Menu) + "/Tiles/OnlineButton")));
    EXPECT_FALSE(Interactable(Node(std::string(Menu) + "/Tiles/StoryModeButton")));
    EXPECT_FALSE(WindowOpen(navaz::DailyGiftWindow::instance));
    // Yesterday is stored as the last gift day, in the en-US form.
    const DateTime yesterday = GameManager::LocalNow().AddSeconds(-86400);
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::prevDailyGiftTimer, ""),
              GameManager::formatCultureInfo.FormatDate(yesterday));

    // The play screen once, back to the menu: the buttons open and today's gift is offered.
    Tap(std::string(Menu) + "/Tiles/PlayButton");
    Seconds(0.5);
    ASSERT_TRUE(Shown(Game));
    // Opening the play screen is enough to finish the step; no key has to be pressed.
    EXPECT_TRUE(Done("first_Menu"));
    Tap(std::string(Game) + "/Hud/BackButton");
    Seconds(0.5);
    ASSERT_TRUE(Shown(Menu));
    EXPECT_FALSE(Shown(std::string(Menu) + "/TutorialFirst"));
    EXPECT_TRUE(Interactable(Node(std::string(Menu) + "/Tiles/OnlineButton")));
    EXPECT_TRUE(Interactable(Node(std::string(Menu) + "/Tiles/StoryModeButton")));
    EXPECT_TRUE(WindowOpen(navaz::DailyGiftWindow::instance));
}

// The gift compares the day of the year only, and only once the first step is done.
TEST_F(MainMenu, TheDailyGiftComesByTheDayOfTheYear) {
    navaz::TutorialManager::GetTutorial("first_Menu")->SetDone(true);
    const DateTime now = GameManager::LocalNow();
    const struct {
        const char* name;
        std::string stored;
        bool offered;
    } cases[] = {
        {"yesterday", GameManager::formatCultureInfo.FormatDate(now.AddSeconds(-86400)), true},
        {"earlier today", GameManager::formatCultureInfo.FormatDate(now.AddSeconds(-60)), false},
        {"a year ago, the same day of the year",
         GameManager::formatCultureInfo.FormatDate(now.AddSeconds(-365 * 86400)), false},
        {"unreadable", "not a date", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The date is written before the page opens because the offer is decided on opening.
        // Opening the menu again is therefore enough to test the next stored value, without a new
        // launch.
        SaveSystem::SetString(SaveKeys::prevDailyGiftTimer, c.stored);
        navaz::MenuManager::StaticOpenPage("MainMenu");
        Seconds(0.4);
        EXPECT_EQ(WindowOpen(navaz::DailyGiftWindow::instance), c.offered);
        // The back key closes an offered gift without collecting it, so the next case starts with
        // no window open.
        if (navaz::DailyGiftWindow::instance->GetNode().ActiveSelf()) app->Back();
        Seconds(0.4);
    }
}

TEST_F(MainMenu, CollectingTheGiftPaysAndStoresTodayWhileTheBackKeyLeavesItForNextTime) {
    navaz::TutorialManager::GetTutorial("first_Menu")->SetDone(true);
    OpenMenu();
    ASSERT_TRUE(WindowOpen(navaz::DailyGiftWindow::instance));
    app->Back();
    Seconds(0.4);
    EXPECT_FALSE(WindowOpen(navaz::DailyGiftWindow::instance));
    // Closing by the back key must leave the old date in place, or the gift would be lost for the
    // day.
    EXPECT_NE(SaveSystem::GetString(SaveKeys::prevDailyGiftTimer, ""),
              GameManager::formatCultureInfo.FormatDate(GameManager::LocalNow()));

    navaz::MenuManager::StaticOpenPage("MainMenu");
    Seconds(0.4);
    ASSERT_TRUE(WindowOpen(navaz::DailyGiftWindow::instance));
    const int before = GameManager::coins();
    Tap("Canvas/Windows/DailyGiftWindow/Card/Collect");
    Seconds(0.4);
    EXPECT_FALSE(WindowOpen(navaz::DailyGiftWindow::instance));
    ASSERT_NE(navaz::DailyGiftWindow::instance->lastGift, nullptr);
    const auto& gift = *navaz::DailyGiftWindow::instance->lastGift;
    // Only a coin gift carries an amount, written as text in data. For another type the balance
    // must stay as it was, hence 0.
    const int paid = gift.type == navaz::GiftData::Type::Coin ? std::stoi(gift.data) : 0;
    EXPECT_EQ(GameManager::coins(), before + paid);
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::prevDailyGiftTimer, ""),
              GameManager::formatCultureInfo.FormatDate(GameManager::LocalNow()));
    navaz::MenuManager::StaticOpenPage("MainMenu");
    Seconds(0.4);
    EXPECT_FALSE(WindowOpen(navaz::DailyGiftWindow::instance)) << "one gift a day";
}

// The rating request: a second start, 20 s of game clock, a login, fewer than three declines.
TEST_F(MainMenu, TheRatingRequestWaitsForItsConditions) {
    navaz::TutorialManager::GetTutorial("first_Menu")->SetDone(true);
    SaveSystem::SetString(SaveKeys::prevDailyGiftTimer,
                          GameManager::formatCultureInfo.FormatDate(GameManager::LocalNow()));
    auto& online = app->GetScene().Services().Get<navaz::OnlineTimer::Seams>();
    // Shared with the seam, which the app may still call as it closes after the test body.
    auto loggedIn = std::make_shared<bool>(true);
    online.isLogin = [loggedIn] { return *loggedIn; };
    // The clock column is the game time to reach before the menu opens. Game time only runs
    // forward, so the row at 5 s has to come before those at 21 s.
    const struct {
        const char* name;
        bool login;
        int opens, ignores;
        bool done;
        double clock;
        bool asked;
    } cases[] = {
        {"too early", true, 2, 0, false, 5, false},
        {"all met", true, 2, 0, false, 21, true},
        {"first start", true, 1, 0, false, 21, false},
        {"not logged in", false, 2, 0, false, 21, false},
        {"declined three times", true, 2, 3, false, 21, false},
        {"declined twice", true, 2, 2, false, 21, true},
        {"rated already", true, 2, 0, true, 21, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *loggedIn = c.login;
        GameManager::openCount(c.opens);
        SaveSystem::SetInt(SaveKeys::rate5StarsIgnore, c.ignores);
        SaveSystem::SetBool(SaveKeys::rate5StarsDone, c.done);
        auto* menu = Node(Menu).GetComponent<navaz::MainMenuPage>();
        // The page asks once per run and remembers it in this flag. Without clearing it, the rows
        // after the first request would show no window whatever their conditions.
        menu->flag = false;
        const double now = app->GetWorld().GetTime().time;
        // Waits for the remaining time only. Once a row has passed 21 s, the later ones go on at
        // once.
        if (now < c.clock) Seconds(c.clock - now);
        navaz::MenuManager::StaticOpenPage("MainMenu");
        Seconds(0.3);
        EXPECT_EQ(WindowOpen(navaz::_5StarsWindow::instance), c.asked);
        if (WindowOpen(navaz::_5StarsWindow::instance)) {
            Tap("Canvas/Windows/5StarsWindow/Card/No");
            Seconds(0.3);
            // Each No adds one to the stored count. The row that starts at 2 therefore ends at 3,
            // the number at which the request no longer comes.
            EXPECT_EQ(SaveSystem::GetInt(SaveKeys::rate5StarsIgnore, 0), c.ignores + 1);
        }
    }
}

TEST_F(MainMenu, TheRatingRequestComesOncePerRun) {
    navaz::TutorialManager::GetTutorial("first_Menu")->SetDone(true);
    SaveSystem::SetString(SaveKeys::prevDailyGiftTimer,
                          GameManager::formatCultureInfo.FormatDate(GameManager::LocalNow()));
    app->GetScene().Services().Get<navaz::OnlineTimer::Seams>().isLogin = [] { return true; };
    GameManager::openCount(3);
    // The 20 s are spent before the menu opens, because the conditions are judged at its opening.
    Seconds(21);
    OpenMenu();
    ASSERT_TRUE(WindowOpen(navaz::_5StarsWindow::instance));
    Tap("Canvas/Windows/5StarsWindow/Card/Yes");
    Seconds(0.4);
    EXPECT_TRUE(SaveSystem::GetBool(SaveKeys::rate5StarsDone, false));
    EXPECT_TRUE(Toasted(*this, "از بابت ارسال نظرتون بسیار سپاسگزاریم"));
    // The stored answer is cleared again, so that the once-per-run rule alone can keep the window
    // closed on the next opening.
    SaveSystem::SetBool(SaveKeys::rate5StarsDone, false);
    navaz::MenuManager::StaticOpenPage("MainMenu");
    Seconds(0.3);
    EXPECT_FALSE(WindowOpen(navaz::_5StarsWindow::instance));
}

// One press must have one effect. If the window and the page both took it, the second back would
// close the question and raise it again at once.
TEST_F(MainMenu, TheBackKeyAsksBeforeQuittingAndAnOpenWindowTakesTheBackKeyFirst) {
    OpenMenu();
    app->Back();
    Seconds(0.3);
    ASSERT_TRUE(WindowOpen(navaz::YesNoWindow::instance));
    EXPECT_EQ(navaz::YesNoWindow::instance->text->text, Shaped("میخوای از برنامه خارج بشی ؟"));
    // A second back closes the question, and asks nothing new in the same press.
    app->Back();
    Seconds(0.3);
    EXPECT_FALSE(WindowOpen(navaz::YesNoWindow::instance));
    EXPECT_FALSE(app->GetApp().QuitRequested());

    app->Back();
    Seconds(0.3);
    ASSERT_TRUE(WindowOpen(navaz::YesNoWindow::instance));
    Tap("Canvas/Windows/YesNoWindow/Card/Yes");
    Seconds(0.1);
    EXPECT_TRUE(app->GetApp().QuitRequested());
}

// The online pages are not in this scene yet: the tile keeps the menu and says why.
TEST_F(MainMenu, TheOnlineTileKeepsTheMenuWhileThereIsNoOnlinePage) {
    navaz::TutorialManager::GetTutorial("first_Menu")->SetDone(true);
    SaveSystem::SetString(SaveKeys::prevDailyGiftTimer,
                          GameManager::formatCultureInfo.FormatDate(GameManager::LocalNow()));
    OpenMenu();
    // The two levels give different reasons: level 1 is told the level it needs, while level 2
    // meets that and learns that the songs are still to come.
    const struct {
        int level;
        const char* toast;
    } cases[] = {{1, "نیاز به سطح 2"}, {2, "آهنگ‌های آنلاین به‌زودی می‌آید"}};
    for (const auto& c : cases) {
        GameManager::level(c.level);
        Tap(std::string(Menu) + "/Tiles/OnlineButton");
        Seconds(0.4);
        EXPECT_TRUE(Shown(Menu)) << c.level;
        EXPECT_TRUE(Toasted(*this, c.toast)) << c.level;
    }
}

TEST_F(MainMenu, TheFreeCoinBadgeCountsTheOpenOffers) {
    Tap("Canvas/Pages/EnterPage/StartButton");
    Seconds(0.5);
    // The video offer opens once this many seconds have passed. The rows use one second more for
    // open and a plain 10 s for still waiting.
    const int wait = navaz::ValueResources::instance->videoCoin_videoLengthTimer;
    auto* menu = Node(Menu).GetComponent<navaz::MainMenuPage>();
    ASSERT_TRUE(menu && menu->freeCoinTimer);
    // Three offers are counted: the follow, the share and the video. With both flags set and the
    // time elapsed, 1 is left; with 10 s elapsed, none.
    const struct {
        bool insta, share;
        double elapsed;
        int count;
    } cases[] = {{false, false, wait + 1.0, 3},
                 {true, false, wait + 1.0, 2},
                 {true, true, wait + 1.0, 1},
                 {true, true, 10, 0},
                 {false, true, 10, 1}};
    for (const auto& c : cases) {
        SaveSystem::SetBool(SaveKeys::instaFollow, c.insta);
        SaveSystem::SetBool(SaveKeys::shareLink, c.share);
        // The elapsed time is set directly instead of being waited for, so the count is recomputed
        // by hand on the next line.
        menu->freeCoinTimer->elapsedTime = c.elapsed;
        menu->UpdateFreeCoinBadget();
        app->Step();
        EXPECT_EQ(menu->FreeCoinCount(), c.count);
        EXPECT_EQ(Shown(std::string(Menu) + "/Tiles/FreeCoinButton/Badge"), c.count > 0);
    }
}

// Opens the play screen through the same call as the menu's tile. BeforeOpening runs once the app
// is up and before the page opens, which lets a derived fixture prepare the state that the page
// reads on opening.
struct PlayScreen : PlayApp {
    navaz::GamePage* page = nullptr;
    // Before the play screen opens, as the menu's play tile opens it.
    virtual void BeforeOpening() {}
    void SetUp() override {
        Launch("");
        BeforeOpening();
        navaz::MenuManager::p->GoToOffline();
        Seconds(0.5);
        page = Node(Game).GetComponent<navaz::GamePage>();
        // Stops here if the page or the keyboard is missing, since the tests use page without a
        // check and their presses need the keys ready.
        ASSERT_TRUE(page);
        ASSERT_TRUE(navaz::OrgManager::instance && navaz::OrgManager::instance->KeyboardReady());
    }
    // A key press and release through the desktop row, as a touch.
    void Press(engine::KeyCode key = static_cast<engine::KeyCode>('q')) {
        // Down and up get a frame of their own, so that the press and the release are both seen.
        // One call therefore takes 0.05 s, which the timed tests subtract from their gaps.
        app->Key(key, true);
        app->Step();
        app->Key(key, false);
        app->Step();
    }
};

TEST_F(PlayScreen, TheFirstReleaseAfterFivePressesEndsTheFirstStepsAndShowsTheRhythmHint) {
    EXPECT_TRUE(Shown(std::string(Game) + "/SwipeTutorial"));
    EXPECT_FALSE(Done("Game_firstTouch"));
    // The new player hears the welcome rhythm.
    ASSERT_TRUE(navaz::OrgRitmSystem::instance->current);
    EXPECT_EQ(navaz::OrgRitmSystem::instance->current->key, "shesh_o_hasht");
    EXPECT_TRUE(navaz::OrgMenuManager::instance->_orgStopButton->interactable) << "what plays can be stopped";
    // Four full presses leave the step open; the fifth ends it, and the welcome to the keyboard
    // with it.
    for (int i = 0; i < 4; ++i)
        Press();
    EXPECT_FALSE(Done("Game_firstTouch"));
    Press();
    EXPECT_TRUE(Done("Game_firstTouch"));
    EXPECT_TRUE(Done("first_Game_music"));
    EXPECT_FALSE(Shown(std::string(Game) + "/SwipeTutorial"));
    EXPECT_TRUE(Toasted(*this, "ایول"));
    // The rhythm hint comes about a second after the praise, so it must be absent now and present
    // after 1.05 s.
    EXPECT_FALSE(Shown(std::string(Game) + "/SelectRitmTutorial"));
    Seconds(1.05);
    EXPECT_TRUE(Shown(std::string(Game) + "/SelectRitmTutorial"));

    // The rhythm tab: the hand moves to the hinted rhythm's button, a tap on it ends the hint.
    Tap(std::string(Panel) + "/Tabs/RitmTab");
    Seconds(0.2);
    EXPECT_FALSE(Shown(std::string(Game) + "/SelectRitmTutorial"));
    ASSERT_TRUE(Shown(std::string(Game) + "/SelectItemRitmTutorial"));
    navaz::DisplayButtonItem* bandari = Item("bandari");
    ASSERT_TRUE(bandari);
    auto* hand =
        Node(std::string(Game) + "/SelectItemRitmTutorial").GetComponentInChildren<navaz::HandTutorial>();
    ASSERT_TRUE(hand);
    // The hand must hold the button's own node, as it follows that node instead of a fixed place.
    EXPECT_EQ(hand->target, &bandari->GetNode());
    const engine::Vector2 at = engine::ui::RectTransform::Of(hand->GetNode())->CanvasRect().Center();
    const engine::Vector2 want = engine::ui::RectTransform::Of(bandari->GetNode())->CanvasRect().Center();
    EXPECT_NEAR(at.x, want.x + 1, 1.5);
    EXPECT_NEAR(at.y, want.y, 1.5);
    // Another tab brings the first hint back.
    Tap(std::string(Panel) + "/Tabs/PadTab");
    Seconds(0.2);
    EXPECT_TRUE(Shown(std::string(Game) + "/SelectRitmTutorial"));
    Tap(std::string(Panel) + "/Tabs/RitmTab");
    Seconds(0.2);
    // The button is looked up again, since the tab was left and reopened after bandari was
    // fetched.
    Tap(Item("bandari")->GetNode());
    Seconds(0.2);
    EXPECT_TRUE(Done("Game_selectRitm"));
    EXPECT_FALSE(Shown(std::string(Game) + "/SelectItemRitmTutorial"));
    EXPECT_EQ(navaz::OrgRitmSystem::instance->current->key, "bandari");
}

// A player past the first steps (their completion pays XP of its own).
struct ReturningPlayer : PlayScreen {
    // Finishing the steps before the page opens keeps its hints from appearing. The XP paid here
    // can raise the level, so a test that depends on level or XP sets them itself.
    void BeforeOpening() override {
        for (const char* step : {"first_Menu", "first_Game_music", "Game_firstTouch", "Game_selectRitm"})
            navaz::TutorialManager::GetTutorial(step)->SetDone(true);
    }
};

// XP from playing: presses at least 0.3 s apart count; the tick pays 1 XP above 100 of them
// after a second of rest, up to level 2 and not while recording; the end of a recording pays at
// any level.
TEST_F(ReturningPlayer, SteadyPlayingTurnsIntoXpUpToLevelTwo) {
    const std::string record = std::string(Game) + "/Hud/RecorderCard/RecordButton";
    // xpFromTick and countAfter are the values after the rest. In the first row 110 presses pay 1
    // XP and clear the count; the recording rows keep theirs for the end of the take.
    const struct {
        const char* name;
        int level;
        bool recorded;
        double gap;
        int presses;
        int xpFromTick;
        int countAfter;
    } cases[] = {
        {"level 1, half a second apart", 1, false, 0.5, 110, 1, 0},
        {"level 2, recording", 2, true, 0.5, 110, 0, 110},
        {"level 3, half a second apart, recording", 3, true, 0.5, 150, 0, 150},
        {"level 1, closer than 0.3 s", 1, false, 0.2, 110, 0, 55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameManager::level(c.level);
        GameManager::xp(0);
        // XP and count carry over between rows, so both are put back to zero before the presses
        // start.
        page->keyDownCounter = 0;
        if (c.recorded) {
            Tap(record);
            ASSERT_TRUE(Recording());
        }
        for (int i = 0; i < c.presses; ++i) {
            Press();
            // Press has already used 0.05 s, so the rest of the gap is waited here: 0.05 + 0.45 =
            // 0.5 s from one press to the next.
            Seconds(c.gap - 0.05);
        }
        // Long enough for the second of rest and for the tick that follows it.
        Seconds(1.6);
        EXPECT_EQ(GameManager::xp(), c.xpFromTick);
        // 0.2 s apart counts every second press (0.4 s): 55 of 110.
        EXPECT_NEAR(page->keyDownCounter, c.countAfter, c.gap < 0.3 ? 1 : 0);
        if (!c.recorded) continue;
        // The take is long enough to keep: stopping it pays the point and clears the count.
        Tap(record);
        Seconds(0.3);
        ASSERT_FALSE(Recording());
        EXPECT_EQ(GameManager::xp(), 1);
        EXPECT_EQ(page->keyDownCounter, 0);
        // The finished take is dismissed so that the record button can be tapped again in the next
        // row.
        Tap(std::string(Game) + "/Hud/RecorderCard/DismissButton");
        Seconds(0.3);
    }
}

TEST_F(PlayScreen, TheVideoAndAdOffersWaitFiveSecondsAndTheAdsBeingReady) {
    // Before the wait is over the video button is hidden, while the ad button is on view but can't
    // be pressed.
    EXPECT_FALSE(Shown(std::string(Game) + "/Hud/FreeVideoButton"));
    EXPECT_FALSE(Interactable(Node(std::string(Game) + "/Hud/TvAdButton")));
    Seconds(5);
    ASSERT_TRUE(navaz::AdsBridge::IsReady("MainVideo"));
    EXPECT_TRUE(Shown(std::string(Game) + "/Hud/FreeVideoButton"));
    EXPECT_TRUE(Interactable(Node(std::string(Game) + "/Hud/TvAdButton")));

    // Skipped: a toast and no coins; watched: the slot's coins and a new wait.
    const int coins = GameManager::coins();
    Tap(std::string(Game) + "/Hud/FreeVideoButton");
    Seconds(0.5);
    EXPECT_FALSE(Shown(std::string(Game) + "/Hud/FreeVideoButton"));
    ASSERT_TRUE(navaz::AdsBridge::IsShowingVideo());
    Tap("Canvas/Overlay/AdVideo/Screen/Skip");
    Seconds(0.5);
    EXPECT_EQ(GameManager::coins(), coins);
    EXPECT_TRUE(Toasted(*this, "برای دریافت سکه ویدیو رو تا آخر ببین"));
    // A skipped video doesn't use up the offer: the button is back within a few seconds, unlike
    // after a watched one.
    Seconds(2);
    ASSERT_TRUE(Shown(std::string(Game) + "/Hud/FreeVideoButton"));
    Tap(std::string(Game) + "/Hud/FreeVideoButton");
    // Leaves time for the video to run to its end, which is what pays the coins.
    Seconds(6);
    EXPECT_EQ(GameManager::coins(), coins + navaz::ValueResources::instance->videoCoin_earnCount);
    Seconds(1);
    EXPECT_FALSE(Shown(std::string(Game) + "/Hud/FreeVideoButton")) << "the slot waits again";
}

struct InstrumentPanel : ReturningPlayer {
    void OpenTab(const char* tab) {
        // Goes through a touch on the tab, then waits for the list to be filled before a test
        // reads or taps its items.
        Tap(std::string(Panel) + "/Tabs/" + tab);
        Seconds(0.2);
    }
};

// Unlocked first in catalogue order, then what the level allows by price, then by level.
TEST_F(InstrumentPanel, EachTabSortsItsItemsByLockPriceAndLevel) {
    const struct {
        const char* tab;
        int level;
        std::vector<std::string> keys;
    } cases[] = {
        {"RitmTab",
         1,
         {"shesh_o_hasht", "bandari", "tehrani", "reng", "dambuli", "chaharzarbi", "haft_hashtom", "bazmi",
          "daf"}},
        {"RitmTab",
         2,
         {"shesh_o_hasht", "bandari", "tehrani", "reng", "dambuli", "chaharzarbi", "haft_hashtom", "bazmi",
          "daf"}},
        {"PadTab",
         1,
         {"orchestra_hit", "string_stab", "choir_swell", "brass_stab", "daf_roll", "santur_riz",
          "cymbal_swell", "kamancheh_slide"}},
        {"SazTab", 1, {"santur", "piano", "tar", "ney", "kamancheh", "accordion"}},
        {"SazTab", 4, {"santur", "piano", "tar", "ney", "kamancheh", "accordion"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " at level " + std::to_string(c.level));
        // The level is set before the tab is tapped because the list is sorted when the tab opens.
        // The equal lists for two levels show that the level alone doesn't reorder these items.
        GameManager::level(c.level);
        OpenTab(c.tab);
        EXPECT_EQ(ItemKeys(), c.keys);
    }
    // An item above the level whose price is low still waits for its level; one unlocked from
    // a save sorts by -1 + its level × 100, after what the level allows.
    GameManager::level(1);
    auto& ritms = navaz::ValueResources::instance->ritms;
    // Copies the pointer, not the item, so UnLock changes the entry in the catalogue itself. The
    // key has to exist, as the result of the search is used without a check.
    auto daf = *std::find_if(ritms.begin(), ritms.end(), [](auto& r) { return r->key == "daf"; });
    daf->UnLock();
    OpenTab("RitmTab");
    // The unlocked daf moves up from the last place, and bazmi now comes after it.
    EXPECT_EQ(ItemKeys(), (std::vector<std::string>{"shesh_o_hasht", "bandari", "tehrani", "reng", "dambuli",
                                                    "chaharzarbi", "haft_hashtom", "daf", "bazmi"}));
    // Instruments unlocked in this run come first.
    auto& profiles = navaz::ValueResources::instance->profiles;
    auto ney = *std::find_if(profiles.begin(), profiles.end(), [](auto& p) { return p->key == "ney"; });
    ney->UnLock();
    OpenTab("SazTab");
    EXPECT_EQ(ItemKeys().front(), "ney");
}

TEST_F(InstrumentPanel, LockEffectsStartOneAfterAnother) {
    GameManager::level(1);
    // Another tab is opened first, and its effects get a second to settle, so that the tap on the
    // rhythm tab is a real change.
    OpenTab("AcordTab");
    Seconds(1);
    // Tapped directly and not through OpenTab, whose wait of 0.2 s would run past the first
    // effects.
    Tap(std::string(Panel) + "/Tabs/RitmTab");
    std::vector<double> started;
    std::map<navaz::DisplayButtonItem*, bool> seen;
    for (int frame = 0; frame < 60; ++frame) {
        for (auto* b : Items()) {
            auto* a = b->GetComponent<engine::Animator>();
            // Notes the first frame in which a button is in the state. An entry new to the map
            // starts as false, so no setup is needed. Reading comes before the step, which catches
            // an effect that began with the tap.
            if (!seen[b] && a->IsInState("LockEffect")) {
                seen[b] = true;
                started.push_back(app->GetWorld().GetTime().time);
            }
        }
        app->Step();
    }
    // Six locked rhythms, the first at once, each next 0.05 to 0.1 s (a frame is 0.025 s) later.
    ASSERT_EQ(started.size(), 6u);
    for (size_t i = 1; i < started.size(); ++i) {
        // Sampling by frames can shift a gap by one frame either way: 0.05 - 0.025 = 0.025 and 0.1
        // + 0.025 = 0.125. The small term absorbs rounding in the sums of time.
        EXPECT_GE(started[i] - started[i - 1], 0.025 - 1e-6) << i;
        EXPECT_LE(started[i] - started[i - 1], 0.125 + 1e-6) << i;
    }
    // A sum over the five gaps is off by one frame at most, so this bound is tighter than five
    // single ones: 0.25 - 0.025 = 0.225 s.
    EXPECT_GE(started.back() - started.front(), 5 * 0.05 - 0.025);
}

TEST_F(InstrumentPanel, ATabRemembersWhereItsListWasScrolled) {
    OpenTab("RitmTab");
    // Scrolled down to the third row (within the list, so the view keeps it there).
    navaz::OrgMenuManager::instance->displayCotainer->anchoredPosition.y = 40;
    app->Step();
    OpenTab("AcordTab");
    // A tab not scrolled yet starts at the top and must not take over the position of the one just
    // left.
    EXPECT_FLOAT_EQ(navaz::OrgMenuManager::instance->displayCotainer->anchoredPosition.y, 0);
    OpenTab("RitmTab");
    EXPECT_NEAR(navaz::OrgMenuManager::instance->displayCotainer->anchoredPosition.y, 40, 0.5);
}

TEST_F(InstrumentPanel, WhatATapDoesDependsOnTheItemAndTheRecorder) {
    GameManager::level(2); // the recorder's level
    // An instrument while recording: the toast, nothing changes, nothing is recorded.
    Tap(std::string(Game) + "/Hud/RecorderCard/RecordButton");
    Seconds(0.2);
    ASSERT_TRUE(Recording());
    OpenTab("SazTab");
    const auto before = navaz::OrgManager::instance->currentProfile;
    // A take may already hold events when it starts, so the check compares with this number and
    // not with zero.
    const size_t opening = RecordedEvents().size();
    Tap(Item("piano")->GetNode());
    Seconds(0.3);
    EXPECT_EQ(navaz::OrgManager::instance->currentProfile, before);
    EXPECT_TRUE(Toasted(*this, "در هنگام ضبط امکان تغییر ساز وجود ندارد "));
    EXPECT_EQ(RecordedEvents().size(), opening);

    // A rhythm while recording starts, is marked and recorded; the stop button wakes.
    OpenTab("RitmTab");
    Tap(Item("tehrani")->GetNode());
    Seconds(0.2);
    EXPECT_EQ(navaz::OrgRitmSystem::instance->current->key, "tehrani");
    EXPECT_TRUE(Item("tehrani")->selectedTransform->ActiveSelf());
    EXPECT_FALSE(Item("bandari")->selectedTransform->ActiveSelf());
    EXPECT_TRUE(navaz::OrgMenuManager::instance->_orgStopButton->interactable);
    ASSERT_FALSE(RecordedEvents().empty());
    EXPECT_EQ(RecordedEvents().back(), "RITM tehrani");

    // A pad fires, is recorded and moves no marker.
    OpenTab("PadTab");
    Tap(Item("string_stab")->GetNode());
    Seconds(0.1);
    // A pad sounds once and isn't a lasting choice, so no item of the tab may be marked after the
    // tap.
    for (auto* b : Items())
        EXPECT_FALSE(b->selectedTransform->ActiveSelf()) << b->item->key;
    EXPECT_EQ(RecordedEvents().back(), "PAD string_stab");

    // The recorder's sign turns into the stop square while it records.
    auto* sign =
        Node(std::string(Game) + "/Hud/RecorderCard/RecordButton/Sign").GetComponent<engine::ui::Image>();
    EXPECT_EQ(sign->sprite, navaz::SignImage::Stop);
    Tap(std::string(Game) + "/Hud/RecorderCard/RecordButton");
    Seconds(0.3);
    EXPECT_FALSE(Recording());

    // A locked item above the level: the level message and no buy dialog.
    GameManager::level(1);
    // The tab is tapped again so that its items reflect the lower level before one of them is
    // touched.
    OpenTab("PadTab");
    Tap(Item("santur_riz")->GetNode());
    Seconds(0.3);
    EXPECT_TRUE(WindowOpen(navaz::MessageWindow::instance));
    EXPECT_EQ(navaz::MessageWindow::instance->text->text, Shaped("سطح شما کافی نیست"));
    // The level is checked before the price: a player who is too low must not be led to a
    // purchase.
    EXPECT_FALSE(WindowOpen(navaz::BuyWindow::instance));
}

TEST_F(InstrumentPanel, BackAndUploadFollowTheRecorderAndTheLevel) {
    // Level 4 allows recording, which needs 2, and is one short of the 5 for sending a piece.
    GameManager::level(4);
    Tap(std::string(Game) + "/Hud/RecorderCard/UploadButton");
    Seconds(0.2);
    EXPECT_TRUE(Toasted(*this, "برای ارسال موسیقی نیازمند لول 5 هستید"));

    Tap(std::string(Game) + "/Hud/RecorderCard/RecordButton");
    Seconds(0.2);
    ASSERT_TRUE(Recording());
    Tap(std::string(Game) + "/Hud/BackButton");
    Seconds(0.3);
    ASSERT_TRUE(WindowOpen(navaz::YesNoWindow::instance));
    EXPECT_EQ(navaz::YesNoWindow::instance->text->text, Shaped("انصراف از حالت ضبط موسیقی ؟"));
    Tap("Canvas/Windows/YesNoWindow/Card/No");
    Seconds(0.3);
    // No must leave things as they were, with the page open and the take still running.
    EXPECT_TRUE(Shown(Game));
    EXPECT_TRUE(Recording());
    Tap(std::string(Game) + "/Hud/BackButton");
    Seconds(0.3);
    Tap("Canvas/Windows/YesNoWindow/Card/Yes");
    Seconds(0.5);
    EXPECT_FALSE(Recording());
    EXPECT_TRUE(Shown(Menu));
    EXPECT_FALSE(Shown(Game));
    // The record button is back for the next visit.
    EXPECT_TRUE(Node(std::string(Game) + "/Hud/RecorderCard/RecordButton").ActiveSelf());
}

TEST_F(InstrumentPanel, TheKeyboardGlidesAlongItsCurveAndTheTuningBarSetsThePitch) {
    auto& panel = *navaz::OrgMenuManager::instance;
    engine::ui::Scrollbar& bar = *panel.keyboardScrollbar;
    bar.SetValue(0.2f);
    panel.SetKeyboardScroll(0.8f);
    // 0.25 s is ten frames. With t = 0.55 the eased share is 0.3025 × 1.9 = 0.575, which puts the
    // bar at 0.2 + 0.6 × 0.575 = 0.545, where a linear glide would be at 0.53.
    Seconds(0.25);
    // The first step ran at once and ten followed: t = 11 × 2 × 0.025 = 0.55 on the ease
    // (flat ends, smoothstep between).
    const float t = 0.55f, eased = t * t * (3 - 2 * t);
    EXPECT_NEAR(bar.Value(), 0.2f + 0.6f * eased, 0.01f);
    Seconds(0.3);
    // The glide takes 0.5 s at a rate of 2 per second, so by now it has ended, and it must stop on
    // the target itself.
    EXPECT_FLOAT_EQ(bar.Value(), 0.8f);
    const float z = navaz::OrgManager::instance->cameraKeyboardTransform->Position().z;
    // Placing the keyboard at 0.8 directly must not move the camera, which proves that the glide
    // carried the camera along with the bar.
    navaz::OrgManager::instance->SetKeyboardPos(0.8f);
    EXPECT_FLOAT_EQ(navaz::OrgManager::instance->cameraKeyboardTransform->Position().z, z);

    // The bar spans 0.98 to 1.02, with 1 at its middle. A reset therefore has to bring the bar to
    // 0.5 as well as the pitch to 1.
    panel.pitchScrollbar->SetValue(1);
    EXPECT_FLOAT_EQ(navaz::OrgManager::instance->pitch, 1.02f);
    panel.pitchScrollbar->SetValue(0);
    EXPECT_FLOAT_EQ(navaz::OrgManager::instance->pitch, 0.98f);
    Tap(std::string(Game) + "/Hud/TempoCard/PitchReset");
    Seconds(0.1);
    EXPECT_FLOAT_EQ(panel.pitchScrollbar->Value(), 0.5f);
    EXPECT_FLOAT_EQ(navaz::OrgManager::instance->pitch, 1);
}

} // namespace
