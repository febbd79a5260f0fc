// A new player's first five minutes, walked through the real headless app by touches on the
// drawn elements, with a picture of every screen on the way (kept in the build's screenshots
// folder for a look with the eye) and what each step must leave behind.
#include <gtest/gtest.h>

#include "accompaniment/OrgRitmSystem.h"
#include "bridges/AdsBridge.h"
#include "common/PlayApp.h"
#include "instrument/OrgManager.h"
#include "persistence/GameManager.h"
#include "persistence/ValueResources.h"
#include "recording/OrgRecordManager.h"
#include "rewards/BuyWindow.h"
#include "rewards/DailyGiftWindow.h"
#include "rewards/FreeCoinWindow.h"
#include "rewards/UI_LevelupEffect.h"
#include "screens/MessageWindow.h"
#include "screens/TutorialManager.h"

namespace {

using navaz::GameManager;

struct FirstMinutes : PlayApp {
    std::filesystem::path shots = NAVAZ_SCREENSHOT_DIR;
    int shot = 0;
    void Shot(const std::string& name) {
        ++shot;
        const std::string prefix = (shot < 10 ? "0" : "") + std::to_string(shot) + "-";
        ASSERT_TRUE(app->Screenshot(shots / (prefix + name + ".png")));
    }
    void Key(int midiRowKey) {
        app->Key(static_cast<engine::KeyCode>(midiRowKey), true);
        Seconds(0.2);
        app->Key(static_cast<engine::KeyCode>(midiRowKey), false);
        Seconds(0.15);
    }
};

TEST_F(FirstMinutes, ANewPlayerFindsTheKeyboardRhythmsShopGiftAndVideo) {
    std::filesystem::create_directories(shots);
    Launch("", 200);
    Shot("enter-page");

    Tap("Canvas/Pages/EnterPage/StartButton");
    Seconds(0.6);
    ASSERT_TRUE(Shown("Canvas/Pages/MainMenu/TutorialFirst"));
    Shot("main-menu-first-step");

    Tap("Canvas/Pages/MainMenu/Tiles/PlayButton");
    Seconds(0.8);
    ASSERT_TRUE(Shown("Canvas/Pages/Game/SwipeTutorial"));
    Shot("game-first-touch");

    for (int key : {'z', 'x', 'c', 'v', 'b'})
        Key(key);
    Seconds(1.1);
    ASSERT_TRUE(Shown("Canvas/Pages/Game/SelectRitmTutorial"));
    Shot("game-rhythm-hint");

    // The tar waits for level 2: its button says so and the message explains.
    Tap(Item("tar")->GetNode());
    Seconds(0.4);
    ASSERT_TRUE(navaz::MessageWindow::instance->GetNode().ActiveSelf());
    Shot("tar-needs-level");
    Tap("Canvas/Windows/MessageWindow/Card/OK");
    Seconds(0.4);

    Tap(std::string(Panel) + "/Tabs/RitmTab");
    Seconds(0.4);
    ASSERT_TRUE(Shown("Canvas/Pages/Game/SelectItemRitmTutorial"));
    Shot("rhythm-tab-hint");
    Tap(Item("bandari")->GetNode());
    Seconds(0.3);
    ASSERT_EQ(navaz::OrgRitmSystem::instance->current->key, "bandari");
    for (int i = 0; i < 2; ++i) {
        Tap("Canvas/Pages/Game/Hud/TempoCard/TempoUp");
        Seconds(0.2);
    }
    EXPECT_FLOAT_EQ(navaz::OrgRitmSystem::instance->pitch, 1.04f);
    // Ten notes over the rhythm, two held together.
    app->Key(static_cast<engine::KeyCode>('q'), true);
    app->Key(static_cast<engine::KeyCode>('e'), true);
    Seconds(0.2);
    Shot("bandari-faster-two-keys-held");
    app->Key(static_cast<engine::KeyCode>('q'), false);
    app->Key(static_cast<engine::KeyCode>('e'), false);
    for (int key : {'w', 'r', 't', 'y', 'u', 'i', 'o', 'p'})
        Key(key);

    // The first purchase: a rhythm the level allows.
    const int coins = GameManager::coins();
    Tap(Item("reng")->GetNode());
    Seconds(0.4);
    ASSERT_TRUE(navaz::BuyWindow::instance->GetNode().ActiveSelf());
    Shot("buy-rhythm");
    Tap("Canvas/Windows/BuyWindow/Card/Buy");
    Seconds(0.5);
    EXPECT_EQ(GameManager::coins(), coins - 60);
    EXPECT_EQ(navaz::OrgRitmSystem::instance->current->key, "reng");
    // Its XP finishes the first level: the level-up panel comes 1.7 s later.
    EXPECT_EQ(GameManager::level(), 2);
    Seconds(1.8);
    ASSERT_TRUE(navaz::UI_LevelupEffect::instance->Shown());
    Shot("level-up");
    Tap("Canvas/Overlay/RewardEffects/LevelupEffect/Card/Collect");
    Seconds(0.5);
    Shot("level-gift-coins-flying");
    Seconds(3);

    // Level 2 opens the recorder: a tune over the rhythm (a take keeps 15 notes and 10 seconds at
    // least), kept, and played back on the lane.
    Tap("Canvas/Pages/Game/Hud/RecorderCard/RecordButton");
    Seconds(0.3);
    ASSERT_EQ(navaz::OrgRecordManager::P->status, navaz::OrgRecordManager::Status::Recording);
    for (int key : {'q', 'w', 'e', 'r', 't', 'r', 'e', 'w', 'q', 'e', 'r', 't', 'y', 't', 'r', 'e'}) {
        Key(key);
        Seconds(0.4);
    }
    Shot("recording");
    Tap("Canvas/Pages/Game/Hud/RecorderCard/RecordButton");
    Seconds(0.4);
    ASSERT_EQ(navaz::OrgRecordManager::P->currentClip.notes.size(), 16u);
    ASSERT_TRUE(Shown("Canvas/Pages/Game/Hud/RecorderCard/PlayButton"));
    Shot("take-saved");
    Tap("Canvas/Pages/Game/Hud/RecorderCard/PlayButton");
    Seconds(2);
    ASSERT_TRUE(Shown("Canvas/Pages/GamePlayerPage"));
    Shot("playing-the-take");
    Tap("Canvas/Pages/GamePlayerPage/Header/BackButton");
    Seconds(0.8);

    // Back at the menu: today's gift.
    Tap("Canvas/Pages/Game/Hud/BackButton");
    Seconds(0.6);
    ASSERT_TRUE(navaz::DailyGiftWindow::instance->GetNode().ActiveSelf());
    Shot("daily-gift");
    Tap("Canvas/Windows/DailyGiftWindow/Card/Collect");
    Seconds(0.4);
    Shot("daily-gift-collected");
    Seconds(3);

    // Free coins: the video slot, watched to its end.
    Tap("Canvas/Pages/MainMenu/Tiles/FreeCoinButton");
    Seconds(0.5);
    ASSERT_TRUE(navaz::FreeCoinWindow::instance->GetNode().ActiveSelf());
    Shot("free-coins");
    const int before = GameManager::coins();
    Tap("Canvas/Windows/FreeCoinWindow/Card/VideoSlot/View/Action");
    Seconds(2);
    ASSERT_TRUE(navaz::AdsBridge::IsShowingVideo());
    Shot("video");
    Seconds(4);
    EXPECT_EQ(GameManager::coins(), before + navaz::ValueResources::instance->videoCoin_earnCount);
    Shot("free-coins-after-video");
}

} // namespace
