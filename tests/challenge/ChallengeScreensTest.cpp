// The challenge's screens in the headless app: the tile's lives, timer and video, the count-up of
// won stars, the level page with the catalogue's chapters, and the timing calibration.
#include <cstdlib>
#include <filesystem>

#include "bridges/AdsBridge.h"
#include "challenge/ChallengeTexts.h"
#include "challenge/DoveraziveRirManager.h"
#include "challenge/TimingCalibration.h"
#include "challenge/TimingCalibrationWindow.h"
#include "challenge/UIDoveraziveRir_ButtonSlot.h"
#include "challenge/UI_LevelButton.h"
#include "common/PlayApp.h"
#include "engine/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiContext.h"
#include "persistence/GameManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "screens/MenuManager.h"
#include "screens/MessageWindow.h"
#include "screens/SettingWindow.h"
#include "screens/ToastItem.h"
#include "screens/TutorialManager.h"

namespace {

namespace texts = navaz::challenge_texts;
using navaz::GameManager;

std::string Shaped(const std::string& raw) {
    return engine::ui::UiContext::Shape(raw);
}

constexpr const char* TilePath = "Canvas/Pages/MainMenu/Tiles/StoryModeButton";

struct ChallengeScreens : PlayApp {
    void Open(const std::string& ads = "on") {
        app.reset();
        navaz::AppSettings s;
        s.dataDir = dir.path / "data";
        s.cacheDir = dir.path / "cache";
        s.startScene = "App";
        s.ads = ads;
        app = std::make_unique<navaz::HeadlessApp>(s);
        ASSERT_TRUE(app->Ready());
        app->Step(100);
        // A returning player: the menu's first step is done and today's gift was taken.
        navaz::TutorialManager::GetTutorial("first_Menu")->SetDone(true);
        navaz::SaveSystem::SetString(navaz::SaveKeys::prevDailyGiftTimer,
                                     GameManager::formatCultureInfo.FormatDate(GameManager::LocalNow()));
    }
    void OpenMenu() {
        navaz::MenuManager::StaticOpenPage("MainMenu");
        Seconds(0.5);
    }
    navaz::UIDoveraziveRir_ButtonSlot& Slot() {
        return *Node(TilePath).GetComponent<navaz::UIDoveraziveRir_ButtonSlot>();
    }
    bool ToastShown(const std::string& raw) {
        for (navaz::ToastItem* t : app->GetScene().Root().GetComponentsInChildren<navaz::ToastItem>())
            if (t->textUi && t->textUi->text == Shaped(raw)) return true;
        return false;
    }
    void Keep(const std::string& name) {
        if (const char* keep = std::getenv("NAVAZ_KEEP_SCREENSHOTS")) {
            std::filesystem::create_directories(keep);
            app->Screenshot(std::filesystem::path(keep) / name);
        }
    }
};

// The lives as lives/maximum, the minutes to the next one rounded up, and the video for a life
// only while one is missing and the video is there.
TEST_F(ChallengeScreens, TheTileShowsTheLivesTheNextLifeAndTheVideoWhenItHelps) {
    struct Case {
        const char* ads;
        int lives;
        bool video;
        bool timer;
    };
    for (const Case& c :
         {Case{"on", 2, true, true}, Case{"off", 2, false, true}, Case{"on", 3, false, false}}) {
        SCOPED_TRACE(testing::Message() << "ads " << c.ads << ", " << c.lives << " lives");
        Open(c.ads);
        GameManager::gneratedLifes(50.0 / 900); // 14 min 10 s to the next life
        GameManager::life(c.lives);
        OpenMenu();
        Seconds(2.1); // the stand-in network loads in 1.5 s; the tile refreshes every second
        EXPECT_EQ(TextOf(std::string(TilePath) + "/Lives/Count"), std::to_string(c.lives) + "/3");
        EXPECT_EQ(Shown(std::string(TilePath) + "/Lives/NextLife"), c.timer);
        if (c.timer) {
            EXPECT_EQ(TextOf(std::string(TilePath) + "/Lives/NextLife/Timer"), Shaped("15 دقیقه"));
        }
        EXPECT_EQ(Slot().lifeButton->interactable, c.video);
        if (c.lives == 2 && c.video) Keep("challenge-tile.png");
        app.reset();
        navaz::SaveSystem::Reset();
        std::filesystem::remove_all(dir.path / "data");
    }
}

TEST_F(ChallengeScreens, WithoutALifeTheTileShakesAndSaysSo) {
    Open();
    GameManager::gneratedLifes(0);
    GameManager::life(0);
    OpenMenu();
    Tap(TilePath);
    Seconds(0.05);
    EXPECT_EQ(Slot().lifeAnimator->CurrentState().rfind("End", 0), 0u) << Slot().lifeAnimator->CurrentState();
    EXPECT_TRUE(ToastShown(texts::needLife));
    Seconds(0.5);
    EXPECT_FALSE(navaz::DoveraziveRirManager::Instance->Busy()) << "no search";
    EXPECT_FALSE(Shown("Canvas/Windows/DoveraziveRir_FindingWindow"));
}

// Two stars won: the menu shows the score two less, and after a second counts up by one every
// half second.
TEST_F(ChallengeScreens, StarsWonCountUpOnTheMenu) {
    Open();
    GameManager::score(5);
    navaz::UIDoveraziveRir_ButtonSlot::collectStar_view = 2;
    navaz::MenuManager::StaticOpenPage("MainMenu");
    app->Step();
    const std::string score = std::string(TilePath) + "/Score/Value";
    EXPECT_EQ(TextOf(score), "3");
    EXPECT_EQ(navaz::UIDoveraziveRir_ButtonSlot::collectStar_view, 0) << "shown once";
    Seconds(1.15);
    EXPECT_EQ(TextOf(score), "3");
    Seconds(0.1);
    EXPECT_EQ(TextOf(score), "4");
    Seconds(0.4);
    EXPECT_EQ(TextOf(score), "4");
    Seconds(0.1);
    EXPECT_EQ(TextOf(score), "5");
    Seconds(1);
    EXPECT_EQ(TextOf(score), "5");
}

// A video watched to the end gives a life; one closed early says so and gives none.
TEST_F(ChallengeScreens, AVideoWatchedToTheEndGivesALife) {
    Open();
    GameManager::gneratedLifes(0);
    GameManager::life(1);
    OpenMenu();
    Seconds(2);
    Tap(std::string(TilePath) + "/Lives/NextLife/LifeVideoButton");
    Seconds(0.2);
    ASSERT_TRUE(navaz::AdsBridge::IsShowingVideo());
    Tap("Canvas/Overlay/AdVideo/Screen/Skip");
    Seconds(0.4);
    EXPECT_EQ(GameManager::life(), 1);
    ASSERT_TRUE(navaz::MessageWindow::instance->GetNode().ActiveSelf());
    EXPECT_EQ(navaz::MessageWindow::instance->text->text, Shaped(texts::watchToTheEnd));
    Tap("Canvas/Windows/MessageWindow/Card/OK");
    Seconds(2);
    Tap(std::string(TilePath) + "/Lives/NextLife/LifeVideoButton");
    Seconds(0.2);
    ASSERT_TRUE(navaz::AdsBridge::IsShowingVideo());
    Seconds(5.5);
    EXPECT_EQ(GameManager::life(), 2);
    EXPECT_EQ(TextOf(std::string(TilePath) + "/Lives/Count"), "2/3");
}

// 24 levels on 3 pages of 8, each page under a chapter of the catalogue; level 1 open, the
// others locked; the small number is the level times 1.4, truncated.
TEST_F(ChallengeScreens, TheLevelPageHoldsTwentyFourLevelsUnderTheCatalogueChapters) {
    Open();
    OpenMenu();
    Tap(std::string(TilePath) + "/LevelsButton");
    Seconds(0.5);
    ASSERT_TRUE(Shown("Canvas/Pages/LevelSelect"));
    EXPECT_FALSE(Shown("Canvas/Pages/MainMenu"));
    const std::string content = "Canvas/Pages/LevelSelect/Levels/Viewport/Content";
    EXPECT_FLOAT_EQ(engine::ui::RectTransform::Of(Node(content))->sizeDelta.x, 3312);
    const char* chapters[] = {"شاگرد", "نوازنده", "استاد"};
    const char* from[] = {"", "از سطح 5", "از سطح 10"};
    std::vector<navaz::UI_LevelButton*> levels;
    for (int p = 0; p < 3; ++p) {
        const std::string page = content + "/Page " + std::to_string(p + 1);
        EXPECT_FLOAT_EQ(engine::ui::RectTransform::Of(Node(page))->anchoredPosition.x, p * 1104.f);
        EXPECT_EQ(TextOf(page + "/Title"), Shaped(chapters[p]));
        EXPECT_EQ(TextOf(page + "/Subtitle"), *from[p] ? Shaped(from[p]) : "");
        engine::Node& grid = Node(page + "/Grid");
        ASSERT_EQ(grid.ChildCount(), 8);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(grid.GetChild(k)->Name(), "Button " + std::to_string(p + 1));
            levels.push_back(grid.GetChild(k)->GetComponent<navaz::UI_LevelButton>());
        }
    }
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(testing::Message() << "level " << i + 1);
        navaz::UI_LevelButton& l = *levels[static_cast<size_t>(i)];
        EXPECT_EQ(l.levelNumber, i + 1);
        EXPECT_EQ(l.lockIcon->ActiveInHierarchy(), i > 0);
        EXPECT_EQ(l.numberText->GetNode().ActiveInHierarchy(), i == 0);
        EXPECT_EQ(l.star1->ActiveInHierarchy(), i == 0);
    }
    EXPECT_EQ(levels[9]->numberTextSmall->text, "14");
    EXPECT_EQ(levels[2]->numberTextSmall->text, "4");
    Keep("challenge-levels.png");
    app->Back();
    Seconds(0.5);
    EXPECT_TRUE(Shown("Canvas/Pages/MainMenu"));
}

// The calibration window: eight clicks, taps two frames (50 ms) after each, a median of +50 ms
// kept from the settings; too few taps keep nothing.
TEST_F(ChallengeScreens, TheCalibrationTakesTheMedianOfTheTapsAfterEightClicks) {
    Open();
    OpenMenu();
    navaz::SettingWindow::showDialog();
    Seconds(0.4);
    const std::string row = "Canvas/Windows/SettingWindow/Card/Calibration";
    EXPECT_EQ(TextOf(row + "/Label"), Shaped("0 میلی‌ثانیه"));
    Tap(row);
    Seconds(0.4);
    auto* w = navaz::TimingCalibrationWindow::instance;
    ASSERT_TRUE(w && w->GetNode().ActiveSelf());
    const std::string card = "Canvas/Windows/TimingCalibrationWindow/Card";

    // A measuring of eight clicks, the first `taps` of them answered on the pad in the second
    // frame after the click.
    const auto measure = [&](int taps) {
        Tap(card + "/StartButton");
        for (int click = 0; click < 8; ++click) {
            const std::string shown = std::to_string(click + 1) + "/8";
            ASSERT_TRUE([&] {
                for (int i = 0; i < 200; ++i) {
                    if (TextOf(card + "/Progress") == shown) return true;
                    app->Step();
                }
                return false;
            }());
            if (click < taps) {
                app->Step();
                Tap(card + "/Pad");
            }
        }
    };

    // Three taps only.
    ASSERT_NO_FATAL_FAILURE(measure(3));
    Seconds(0.5);
    EXPECT_FALSE(w->Measuring());
    EXPECT_FALSE(w->Measured().has_value());
    EXPECT_EQ(TextOf(card + "/Hint"), Shaped(texts::calibrationTooFew));
    EXPECT_FALSE(Shown(card + "/SaveButton"));

    // Eight taps, each in the second frame after its click.
    ASSERT_NO_FATAL_FAILURE(measure(8));
    Seconds(0.5);
    ASSERT_TRUE(w->Measured().has_value());
    EXPECT_EQ(*w->Measured(), 50);
    EXPECT_EQ(TextOf(card + "/Value"), Shaped("+50 میلی‌ثانیه"));
    Keep("challenge-calibration.png");
    EXPECT_EQ(navaz::TimingCalibration::Milliseconds(), 0) << "kept only when saved";
    Tap(card + "/SaveButton");
    Seconds(0.4);
    EXPECT_EQ(navaz::TimingCalibration::Milliseconds(), 50);
    EXPECT_EQ(TextOf(row + "/Label"), Shaped("+50 میلی‌ثانیه"));
    EXPECT_EQ(navaz::SaveSystem::GetInt(navaz::SaveKeys::settingTimingCalibration, 0), 50);
}

} // namespace
