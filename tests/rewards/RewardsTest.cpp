// Free coins, the buy window and the reward effects in the real headless app: the windows'
// buttons tapped where they are drawn, the stand-in ad network's video watched or skipped, and
// the local clock moved by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "accompaniment/OrgRitmSystem.h"
#include "bridges/AdsBridge.h"
#include "common/PlayApp.h"
#include "engine/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "instrument/OrgManager.h"
#include "persistence/GameManager.h"
#include "persistence/OnlineTimer.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "rewards/BuyWindow.h"
#include "rewards/FreeCoinSlot.h"
#include "rewards/FreeCoinWindow.h"
#include "rewards/UICollectResource.h"
#include "rewards/UICollectResourceItem.h"
#include "rewards/UI_EarnCoinEffect.h"
#include "rewards/UI_EarnXpEffect.h"
#include "rewards/UI_LevelupEffect.h"
#include "screens/MenuManager.h"
#include "screens/MessageWindow.h"
#include "screens/TutorialManager.h"

namespace {

using navaz::GameManager;
using navaz::SaveKeys;
using navaz::SaveSystem;

std::string Shaped(const std::string& raw) {
    return engine::ui::UiContext::Shape(raw);
}

bool WindowOpen(navaz::Window* w) {
    return w && w->GetNode().ActiveSelf() && !w->IsClosing();
}

struct Rewards : PlayApp {
    void SetUp() override {
        Launch("");
        for (const char* step : {"first_Menu", "first_Game_music", "Game_firstTouch", "Game_selectRitm"})
            navaz::TutorialManager::GetTutorial(step)->SetDone(true);
        // Today's gift was taken: no gift window over the tests.
        SaveSystem::SetString(SaveKeys::prevDailyGiftTimer,
                              GameManager::formatCultureInfo.FormatDate(GameManager::LocalNow()));
    }
    navaz::FreeCoinSlot& Slot(const char* name) {
        return *Node(std::string("Canvas/Windows/FreeCoinWindow/Card/") + name)
                    .GetComponent<navaz::FreeCoinSlot>();
    }
    void TapSlot(const char* name) {
        Tap(std::string("Canvas/Windows/FreeCoinWindow/Card/") + name + "/View/Action");
    }
    void OpenFreeCoins() {
        navaz::MenuManager::StaticOpenPage("MainMenu");
        Seconds(0.4);
        Tap("Canvas/Pages/MainMenu/Tiles/FreeCoinButton");
        Seconds(0.4);
        ASSERT_TRUE(WindowOpen(navaz::FreeCoinWindow::instance));
    }
    void WatchVideo() {
        ASSERT_TRUE(navaz::AdsBridge::IsShowingVideo());
        Seconds(5.5);
    }
    void SkipVideo() {
        ASSERT_TRUE(navaz::AdsBridge::IsShowingVideo());
        Tap("Canvas/Overlay/AdVideo/Screen/Skip");
        Seconds(0.3);
    }
};

// A new player's first video comes at once; after it the slot counts its wait down.
TEST_F(Rewards, TheFirstVideoComesAtOnceAndThenTheSlotWaits) {
    OpenFreeCoins();
    Seconds(2); // the stand-in network loads in 1.5 s
    navaz::FreeCoinSlot& video = Slot("VideoSlot");
    EXPECT_EQ(TextOf("Canvas/Windows/FreeCoinWindow/Card/VideoSlot/View/Action/Label"),
              Shaped("ویدیو جایزه ای"));
    EXPECT_EQ(TextOf("Canvas/Windows/FreeCoinWindow/Card/VideoSlot/View/Reward/Text"),
              Shaped(std::to_string(navaz::ValueResources::instance->videoCoin_earnCount) + " سکه"));
    // Reset to zero on the timer, still no wait: the first video never waits.
    video.timer->elapsedTime = 0;
    const int coins = GameManager::coins();
    TapSlot("VideoSlot");
    Seconds(0.2);
    SkipVideo();
    EXPECT_TRUE(WindowOpen(navaz::MessageWindow::instance));
    EXPECT_EQ(navaz::MessageWindow::instance->text->text, Shaped("ویدیو تا آخر دیده نشد"));
    EXPECT_EQ(GameManager::coins(), coins);
    Tap("Canvas/Windows/MessageWindow/Card/OK");
    Seconds(2);
    TapSlot("VideoSlot");
    Seconds(0.2);
    WatchVideo();
    EXPECT_EQ(GameManager::coins(), coins + navaz::ValueResources::instance->videoCoin_earnCount);
    EXPECT_TRUE(SaveSystem::GetBool(SaveKeys::firstVideo, false));
    const int wait = navaz::ValueResources::instance->videoCoin_videoLengthTimer;
    video.timer->elapsedTime = wait - 3723; // 1 hour 2 minutes 3 seconds to go
    Seconds(0.4);
    EXPECT_EQ(TextOf("Canvas/Windows/FreeCoinWindow/Card/VideoSlot/View/Action/Label"), "1:2':3\"");
    TapSlot("VideoSlot");
    Seconds(0.3);
    EXPECT_FALSE(navaz::AdsBridge::IsShowingVideo());
    EXPECT_EQ(navaz::MessageWindow::instance->text->text, Shaped("لطفا تا آماده شدن ویدیو صبر کنید"));
}

TEST(FreeCoinSlot, CountdownReadsHoursMinutesAndSecondsWithoutLeadingZeros) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {3725, "1:2':5\""}, {59, "0:0':59\""}, {600, "0:10':0\""}, {0, "0:0':0\""}, {-4, "0:0':0\""}};
    for (const auto& c : cases)
        EXPECT_EQ(navaz::FreeCoinSlot::Countdown(c.seconds), c.text) << c.seconds;
}

// Away from the app 3 s: the follow message; 10 s: the coins, and the slot greys for good.
TEST_F(Rewards, TheFollowCheckPaysWhenThePlayerWasAwayLongEnough) {
    OpenFreeCoins();
    navaz::FreeCoinSlot& insta = Slot("InstagramSlot");
    const int coins = GameManager::coins();
    TapSlot("InstagramSlot");
    ASSERT_FALSE(links->opened.empty());
    EXPECT_NE(links->opened.back().find("instagram.com"), std::string::npos) << links->opened.back();
    clock->Advance(3);
    Seconds(0.3);
    EXPECT_TRUE(WindowOpen(navaz::MessageWindow::instance));
    EXPECT_EQ(navaz::MessageWindow::instance->text->text,
              Shaped("لطفا پیج رو فالو کن تا جایزه رو دریافت کنی"));
    EXPECT_EQ(GameManager::coins(), coins);
    Tap("Canvas/Windows/MessageWindow/Card/OK");
    Seconds(0.3);

    TapSlot("InstagramSlot");
    clock->Advance(10);
    Seconds(0.3);
    EXPECT_EQ(GameManager::coins(), coins + insta.coinEarn);
    EXPECT_TRUE(SaveSystem::GetBool(SaveKeys::instaFollow, false));
    EXPECT_TRUE(Shown("Canvas/Windows/FreeCoinWindow/Card/InstagramSlot/Done"));
    EXPECT_FLOAT_EQ(insta.view->alpha, 0.3f);
    // Greyed out: the button takes no tap.
    TapSlot("InstagramSlot");
    clock->Advance(10);
    Seconds(0.3);
    EXPECT_EQ(GameManager::coins(), coins + insta.coinEarn);

    // Closing the window counts the badge again: the Instagram offer is gone from it.
    Tap("Canvas/Windows/FreeCoinWindow/Card/Close");
    Seconds(0.4);
    const std::string badge = TextOf("Canvas/Pages/MainMenu/Tiles/FreeCoinButton/Badge/Count");
    EXPECT_EQ(badge, "2"); // the share and the video are left
}

// The video instead of coins: cheap enough (1.4 × the video's worth), ready, and for
// rate-limited purchases only once the shared wait is over.
TEST_F(Rewards, TheBuyWindowOffersTheVideoByPriceReadinessAndItsWait) {
    Seconds(2);
    ASSERT_TRUE(navaz::AdsBridge::IsReady("MainVideo"));
    auto& w = *navaz::BuyWindow::instance;
    const int worth = navaz::ValueResources::instance->perVideoValueCoins;
    const int longest = navaz::ValueResources::instance->buy_videoCoin_videoLengthTimer;
    const int atLimit = int(std::floor(worth * 1.4));
    const struct {
        const char* name;
        int price;
        bool limited;
        double waited;
        bool offered;
    } cases[] = {
        {"at 1.4 times the worth", atLimit, true, longest + 1.0, true},
        {"one coin more", atLimit + 1, true, longest + 1.0, false},
        {"limited, wait not over", 10, true, longest - 1.0, false},
        {"unlimited, wait not over", 10, false, longest - 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.onlineTimer->elapsedTime = c.waited;
        navaz::BuyWindow::showDialog(c.price, "?", {}, nullptr, c.limited);
        Seconds(0.3);
        EXPECT_EQ(Shown("Canvas/Windows/BuyWindow/Card/Video"), c.offered);
        EXPECT_FALSE(Shown("Canvas/Windows/BuyWindow/Card/Demo")) << "no demo without a sound";
        Tap("Canvas/Windows/BuyWindow/Card/Cancel");
        Seconds(0.3);
    }

    // A purchase by video restarts the wait: rate-limited offers hide it, training mode not.
    w.onlineTimer->elapsedTime = longest + 1.0;
    int bought = 0;
    const int coins = GameManager::coins();
    navaz::BuyWindow::showDialog(
        20, "?", [&] { ++bought; }, nullptr, true);
    Seconds(0.3);
    Tap("Canvas/Windows/BuyWindow/Card/Video");
    Seconds(0.2);
    WatchVideo();
    EXPECT_EQ(bought, 1);
    EXPECT_EQ(GameManager::coins(), coins) << "no coins spent";
    EXPECT_FALSE(WindowOpen(&w));
    Seconds(2);
    navaz::BuyWindow::showDialog(20, "?", {}, nullptr, true);
    Seconds(0.3);
    EXPECT_FALSE(Shown("Canvas/Windows/BuyWindow/Card/Video"));
    navaz::BuyWindow::showDialog(20, "?", {}, nullptr, false);
    Seconds(0.3);
    EXPECT_TRUE(Shown("Canvas/Windows/BuyWindow/Card/Video"));
}

TEST_F(Rewards, PayingWithoutEnoughCoinsKeepsTheWindowAndStopsTheDemo) {
    GameManager::coins(10);
    int bought = 0;
    auto& profiles = navaz::ValueResources::instance->profiles;
    auto tar = *std::find_if(profiles.begin(), profiles.end(), [](auto& p) { return p->key == "tar"; });
    ASSERT_TRUE(tar->demoAudioClip.EnsureLoaded(navaz::OrgManager::instance->assetsRoot));
    navaz::BuyWindow::showDialog(
        150, "?", [&] { ++bought; }, tar->demoAudioClip.clip, true);
    Seconds(0.3);
    ASSERT_TRUE(Shown("Canvas/Windows/BuyWindow/Card/Demo"));
    Tap("Canvas/Windows/BuyWindow/Card/Demo");
    Seconds(0.3);
    EXPECT_TRUE(navaz::BuyWindow::instance->DemoPlaying());
    EXPECT_FALSE(Shown("Canvas/Windows/BuyWindow/Card/Demo"));
    // The demo is heard at full volume under the open window.
    EXPECT_FLOAT_EQ(app->GetPlatform().audio->ListenerVolume(), 1.0f);
    Tap("Canvas/Windows/BuyWindow/Card/Buy");
    Seconds(0.3);
    EXPECT_EQ(bought, 0);
    EXPECT_EQ(GameManager::coins(), 10);
    EXPECT_TRUE(WindowOpen(navaz::BuyWindow::instance));
    EXPECT_FALSE(navaz::BuyWindow::instance->DemoPlaying());

    // With unlimited coins every purchase goes through and the coins stay unlimited.
    GameManager::coins(-1);
    Tap("Canvas/Windows/BuyWindow/Card/Buy");
    Seconds(0.3);
    EXPECT_EQ(bought, 1);
    EXPECT_EQ(GameManager::coins(), -1);
    EXPECT_FALSE(WindowOpen(navaz::BuyWindow::instance));
}

// The panel's buy flow end to end: a locked rhythm the level allows, bought with coins,
// unlocked, playing and marked.
TEST_F(Rewards, BuyingARhythmFromThePanelUnlocksPlaysAndMarksIt) {
    navaz::MenuManager::p->GoToOffline();
    Seconds(0.5);
    Tap(std::string(Panel) + "/Tabs/RitmTab");
    Seconds(0.3);
    navaz::DisplayButtonItem* reng = Item("reng");
    ASSERT_TRUE(reng && !reng->item->IsUnlock());
    EXPECT_TRUE(reng->coinRoot->ActiveInHierarchy());
    EXPECT_EQ(reng->priceStars->text, "60");
    const int coins = GameManager::coins();
    Tap(reng->GetNode());
    Seconds(0.3);
    ASSERT_TRUE(WindowOpen(navaz::BuyWindow::instance));
    EXPECT_EQ(navaz::BuyWindow::instance->text->text, Shaped("آیا از خرید  ریتم رنگ اطمینان دارید ؟ "));
    EXPECT_EQ(navaz::BuyWindow::instance->priceStarts->text, "60");
    Tap("Canvas/Windows/BuyWindow/Card/Buy");
    Seconds(0.3);
    EXPECT_EQ(GameManager::coins(), coins - 60);
    EXPECT_TRUE(reng->item->IsUnlock());
    EXPECT_FALSE(reng->lockRoot->ActiveSelf());
    EXPECT_EQ(navaz::OrgRitmSystem::instance->current->key, "reng");
    EXPECT_TRUE(reng->selectedTransform->ActiveSelf());
    // The analytics log has the start and the end of the purchase.
    std::ifstream log(dir.path / "data" / "analytics.jsonl");
    const std::string all((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(all.find("Buy:Ritm:Item:reng:Start"), std::string::npos);
    EXPECT_NE(all.find("Buy:Ritm:Item:reng:End"), std::string::npos);
}

TEST_F(Rewards, GainsPopUpWithTheirAmountAndNothingPopsForNothing) {
    navaz::MenuManager::StaticOpenPage("MainMenu");
    Seconds(0.4);
    auto& coin = *navaz::UI_EarnCoinEffect::instance;
    auto& xp = *navaz::UI_EarnXpEffect::instance;
    const struct {
        const char* name;
        std::function<void()> gain;
        navaz::UI_EarnCoinEffect* coinPop;
        bool xpPops;
        std::string text;
    } cases[] = {
        {"no coins", [] { GameManager::EarnCoins(0, true); }, nullptr, false, ""},
        {"no XP", [] { GameManager::EarnXp(0); }, nullptr, false, ""},
        {"coins", [] { GameManager::EarnCoins(25, true); }, &coin, false, "+25"},
        {"XP", [] { GameManager::EarnXp(3); }, nullptr, true, "+3"},
        {"unlimited coins", [] { GameManager::EarnCoins(-1, true); }, &coin, false, "+99999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seconds(2); // the last pop-up has gone
        c.gain();
        app->Step();
        EXPECT_EQ(coin.animator->IsInState("Effect"), c.coinPop != nullptr);
        EXPECT_EQ(xp.animator->IsInState("Effect"), c.xpPops);
        if (c.coinPop) {
            EXPECT_EQ(coin.coinText->text, c.text);
        }
        if (c.xpPops) {
            EXPECT_EQ(xp.coinText->text, c.text);
        }
    }
    // The coins fly to the counter in view and are gone when they arrive.
    Seconds(0.3);
    EXPECT_GT(Node("Canvas/Overlay/RewardEffects/CollectResource").ChildCount(), 0);
    Seconds(4);
    EXPECT_EQ(Node("Canvas/Overlay/RewardEffects/CollectResource").ChildCount(), 0);
}

TEST_F(Rewards, ALevelUpShowsItsPanelAndItsCollectPaysTheGiftOnce) {
    GameManager::level(1);
    GameManager::xp(0);
    GameManager::EarnXp(GameManager::MaxXpOfLevel(1));
    EXPECT_EQ(GameManager::level(), 2);
    auto& panel = *navaz::UI_LevelupEffect::instance;
    Seconds(1.6);
    EXPECT_FALSE(panel.Shown());
    Seconds(0.2);
    ASSERT_TRUE(panel.Shown());
    EXPECT_EQ(panel.levelText->text, "2");
    Seconds(0.4);
    const int coins = GameManager::coins();
    Tap("Canvas/Overlay/RewardEffects/LevelupEffect/Card/Collect");
    app->Tap(engine::ui::RectTransform::Of(Node("Canvas/Overlay/RewardEffects/LevelupEffect/Card/Collect"))
                 ->CanvasRect()
                 .Center());
    Seconds(0.4);
    EXPECT_EQ(GameManager::coins(), coins + navaz::ValueResources::instance->levelupGiftCoins);
    EXPECT_FALSE(panel.Shown());
}

// Four icons without a delay: the first alone, then two together, then the last; their
// directions about a quarter turn apart, in shuffled order.
TEST_F(Rewards, FlyingIconsLeaveInPairsAndSpreadAroundTheCircle) {
    auto& collect = *navaz::UICollectResource::Instance;
    engine::Node& layer = collect.GetNode();
    engine::Node& from = Node("Canvas/Overlay/RewardEffects/EffectOrigin");
    engine::Node& to = Node("Canvas/Pages/MainMenu/TopBar/Coins");
    const engine::Prefab icon("Icon", [](engine::Node& top) {
        engine::ui::RectOf(top).sizeDelta = {10, 10};
    });
    const auto emit = [&](int count, float delay, int& hits) {
        navaz::UICollectResource::Emit(
            icon, count, from, to, [&hits] { ++hits; }, 100, delay, {},
            navaz::UICollectResource::WorldType::_2D_2D);
    };
    // The frame each icon appears on, with its direction, over `frames` frames.
    const auto departures = [&](long frames) {
        std::vector<std::pair<long, float>> left; // frame, angle
        for (long f = 0; f < frames; ++f) {
            for (int i = 0; i < layer.ChildCount(); ++i)
                if (auto* item = layer.GetChild(i)->GetComponent<navaz::UICollectResourceItem>()) {
                    bool known = false;
                    for (auto& l : left)
                        known |= std::fabs(l.second - item->angle) < 1e-6f;
                    if (!known) left.emplace_back(f, item->angle);
                }
            app->Step();
        }
        return left;
    };
    int hits = 0;
    emit(4, 0, hits);
    std::vector<std::pair<long, float>> left = departures(38);
    ASSERT_EQ(left.size(), 4u);
    EXPECT_EQ(left[0].first, 0);
    EXPECT_GT(left[1].first, left[0].first) << "a pause after the first";
    EXPECT_EQ(left[2].first, left[1].first) << "then two together";
    EXPECT_GT(left[3].first, left[2].first);
    std::vector<float> degrees;
    for (auto& l : left)
        degrees.push_back(std::fmod(l.second / 0.017453292f, 360.0f));
    std::sort(degrees.begin(), degrees.end());
    for (size_t i = 1; i < degrees.size(); ++i)
        EXPECT_NEAR(degrees[i] - degrees[i - 1], 90, 15.5) << i; // ±5 per step, the wrap takes three
    Seconds(2);
    EXPECT_EQ(hits, 4);

    // With a delay of 0.05 s they leave evenly, one every two frames.
    emit(4, 0.05f, hits);
    left = departures(12);
    ASSERT_EQ(left.size(), 4u);
    for (size_t i = 1; i < left.size(); ++i)
        EXPECT_EQ(left[i].first - left[i - 1].first, 2) << i;
}

} // namespace
