// The screens in the real headless app: touches routed by the UI toolkit, the back key, and
// pictures of the offscreen canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "app/Flags.h"
#include "app/HeadlessApp.h"
#include "base/ServiceRegistry.h"
#include "bridges/AdsBridge.h"
#include "common/TempDir.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiContext.h"
#include "instrument/OrgManager.h"
#include "persistence/GameManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/clock/WallClock.h"
#include "platform/notify/DesktopNotificationScheduler.h"
#include "screens/AdPictureView.h"
#include "screens/AdVideoOverlay.h"
#include "screens/FadeSystem.h"
#include "screens/InputTextWindow.h"
#include "screens/LoadingSystem.h"
#include "screens/MenuManager.h"
#include "screens/MessageWindow.h"
#include "screens/NewFeaturesWindow.h"
#include "screens/Page.h"
#include "screens/SettingWindow.h"
#include "screens/ToastSystem.h"
#include "screens/UpdateWindow.h"
#include "screens/YesNoWindow.h"

namespace {

// Channels are plain ints so that Near can subtract them and get a signed difference, and
// Brightness can add three of them without wrapping.
struct Rgb {
    int r, g, b;
};

// Rows count from the bottom, as canvas coordinates do here, so a point from CenterOf or
// CanvasRect can be passed in without flipping y. The alpha channel is dropped.
Rgb Pixel(const platform::Picture* s, int x, int yFromBottom) {
    const platform::Picture::Rgba c = s->AtFromBottom(x, yFromBottom);
    return {c.r, c.g, c.b};
}

// Runs from 0 for black to 765 for white, so a limit of 200 means roughly a quarter of full
// brightness.
int Brightness(Rgb c) {
    return c.r + c.g + c.b;
}

// Each channel is judged by itself and the limit is inclusive: with the default 24, a red of 47
// still matches 23, but 48 fails even if green and blue are exact.
bool Near(Rgb c, int r, int g, int b, int tolerance = 24) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

// Gives the point in canvas coordinates that app->Tap takes. With the 1280 by 720 picture the same
// numbers also serve as pixel positions.
engine::Vector2 CenterOf(engine::Node& node) {
    return engine::ui::RectTransform::Of(node)->CanvasRect().Center();
}

// Starts a whole app on an empty temporary folder for each test: SetUp calls Launch, which runs
// the BeforeLaunch hook, builds the app on that folder and steps it past the start-up fade. Tests
// then alternate taps or static showDialog calls with Seconds, because windows, fades and ads move
// on only when the app is stepped. The folder is declared before the app, so the app is destroyed
// first and its folder outlives it.
struct HeadlessScreens : ::testing::Test {
    TempDir dir;
    std::unique_ptr<navaz::HeadlessApp> app;
    std::filesystem::path shots = NAVAZ_SCREENSHOT_DIR;

    void SetUp() override {
        std::filesystem::create_directories(shots);
        // A failure already recorded skips the launch and leaves app null. A failed ASSERT inside
        // Launch counts as a fatal SetUp failure, so googletest does not run the test body.
        if (!::testing::Test::HasFailure()) Launch();
    }
    // Runs before the app exists, so a derived fixture can put save data in the folder that the
    // app is about to read.
    virtual void BeforeLaunch() {}
    void Launch() {
        BeforeLaunch();
        navaz::AppSettings s;
        s.dataDir = dir.path / "data";
        s.cacheDir = dir.path / "cache";
        s.startScene = "App";
        s.headless = true;
        app = std::make_unique<navaz::HeadlessApp>(s);
        ASSERT_TRUE(app->Ready());
        // The start-up fade lasts two seconds.
        app->Step(90);
    }
    // Forty steps make one second, and the half rounds to the nearest whole step: Seconds(0.3) is
    // 12 steps, Seconds(2.1) is 84. By the same measure the 90 steps in Launch are 2.25 seconds.
    void Seconds(double s) { app->Step(long(s * 40 + 0.5)); }
};

} // namespace

// What the start-up sequence leaves behind in the real app on a first start.
TEST_F(HeadlessScreens, AFirstStartCountsTheOpenSchedulesTheReminderAndStartsAnalytics) {
    // The folder starts out empty, so exactly 1 shows that the start was counted once and not
    // again by a later step of the sequence.
    EXPECT_EQ(navaz::GameManager::openCount(), 1);
    // The fallback is the opposite of the expected value, so a key that was not stored fails here.
    // The -1 below does the same for the version.
    EXPECT_TRUE(navaz::SaveSystem::GetBool(navaz::SaveKeys::firstDailyGiftNotif, false));
    EXPECT_EQ(navaz::SaveSystem::GetFloat(navaz::SaveKeys::lastVersion, -1),
              navaz::GameManager::VersionNumber(
                  app->GetScene().Services().FindOrDefault<navaz::GameManager::Wiring>().appVersion));
    ASSERT_TRUE(navaz::MenuManager::p && navaz::MenuManager::p->prevPage);
    EXPECT_EQ(navaz::MenuManager::p->prevPage->GetNode().Name(), "EnterPage");

    // The cast gives null for any other scheduler, and the assert after it stops the test before
    // the pointer is used.
    const auto* schedule =
        dynamic_cast<const platform::DesktopNotificationScheduler*>(app->GetPlatform().notifications.get());
    ASSERT_TRUE(schedule);
    ASSERT_EQ(schedule->Pending().size(), 1u);
    const auto& reminder = schedule->Pending()[0];
    EXPECT_EQ(reminder.channelId, "DefaultChannel");
    EXPECT_EQ(reminder.title, navaz::ValueResources::instance->dailyGift_notif_title);
    EXPECT_EQ(reminder.text, navaz::ValueResources::instance->dailyGift_notif_desc);
    // One day ahead, in seconds. The clock is read again here, after the reminder was scheduled,
    // so a few seconds of drift are allowed.
    EXPECT_NEAR(double(reminder.fireAtUtc - app->GetPlatform().wallClock->UtcUnixSeconds()), 86400, 5);
    EXPECT_TRUE(std::filesystem::exists(dir.path / "data" / "notifications.json"));

    // The log holds one record per line, and only the first is read: the init record has to come
    // before whatever else the start logs.
    std::ifstream analytics(dir.path / "data" / "analytics.jsonl");
    std::string first;
    ASSERT_TRUE(std::getline(analytics, first));
    EXPECT_NE(first.find("\"kind\":\"init\""), std::string::npos) << first;
}

TEST_F(HeadlessScreens, QuestionOverAPageAnsweredByTouchAndBackKey) {
    // The first page opened before the first frame.
    ASSERT_TRUE(navaz::MenuManager::p && navaz::MenuManager::p->prevPage);
    EXPECT_EQ(navaz::MenuManager::p->prevPage->GetNode().Name(), "EnterPage");
    // Counters instead of flags, so an answer delivered twice would show. They are captured by
    // reference and keep their totals through both dialogs of this test.
    int yes = 0, no = 0;
    navaz::YesNoWindow::showDialog(
        "آیا می‌خواهید از برنامه خارج شوید؟", [&] { ++yes; }, [&] { ++no; });
    Seconds(0.3);
    // An open question lowers the sound to 0.3. Without an audio system the expression falls back
    // to 0.3 and the check passes by itself.
    EXPECT_FLOAT_EQ(app->GetPlatform().audio ? app->GetPlatform().audio->ListenerVolume() : 0.3f, 0.3f);
    ASSERT_TRUE(app->Screenshot(shots / "yes-no-dialog.png"));
    const platform::Picture* frame = app->Render();
    ASSERT_TRUE(frame);
    // The fixed offsets used below hold only at this size, where one canvas unit is one pixel.
    ASSERT_EQ(frame->width, 1280);
    ASSERT_EQ(frame->height, 720);
    // Dimmed page in the corner, lapis card in the middle.
    EXPECT_LT(Brightness(Pixel(frame, 20, 20)), 200);
    auto& w = *navaz::YesNoWindow::instance;
    engine::Node* card = w.GetNode().Find("Card");
    ASSERT_TRUE(card);
    const engine::Vector2 c = CenterOf(*card);
    // Sampled 250 left of and 60 above the card's centre, to hit the bare card colour (23, 58,
    // 82).
    EXPECT_TRUE(Near(Pixel(frame, int(c.x) - 250, int(c.y) + 60), 0x17, 0x3A, 0x52));

    engine::Node* noButton = card->Find("No");
    ASSERT_TRUE(noButton);
    app->Tap(CenterOf(*noButton));
    Seconds(0.3);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(yes, 0);
    EXPECT_FALSE(w.GetNode().ActiveSelf());

    // Two windows, two presses of the back key.
    navaz::MessageWindow::showDialog("اینترنت خود را فعال نمایید");
    // Opened second, so the first back press must close this one and leave the message. No answer
    // for "no" is passed here, so the back key has to cope without one.
    navaz::YesNoWindow::showDialog("ادامه می‌دهید؟", [&] { ++yes; });
    Seconds(0.3);
    app->Back();
    Seconds(0.3);
    EXPECT_FALSE(w.GetNode().ActiveSelf());
    EXPECT_TRUE(navaz::MessageWindow::instance->GetNode().ActiveSelf());
    app->Back();
    Seconds(0.3);
    EXPECT_FALSE(navaz::MenuManager::IsOpenWindow());
    // Still zero after both dialogs: closing with the back key must not count as agreeing.
    EXPECT_EQ(yes, 0);
    // Full volume returns once the last window has closed.
    if (app->GetPlatform().audio) {
        EXPECT_FLOAT_EQ(app->GetPlatform().audio->ListenerVolume(), 1.0f);
    }
}

TEST_F(HeadlessScreens, QuestionWithTheNativeAd) {
    auto* tv = navaz::AdsBridge::GetPlacement("TVAd");
    ASSERT_TRUE(tv);
    // The ad has to be loaded before the question opens, since the checks below expect its
    // headline and pictures after only 0.3 seconds.
    ASSERT_TRUE(tv->IsReady); // loaded during the start-up fade
    auto* standIn = dynamic_cast<platform::StandInAdNetwork*>(app->GetPlatform().ads.get());
    ASSERT_TRUE(standIn);
    navaz::YesNoWindow::showDialog(
        "برای دریافت سکه رایگان ویدیو را می‌بینید؟", [] {}, [] {}, true);
    Seconds(0.3);
    auto& w = *navaz::YesNoWindow::instance;
    EXPECT_TRUE(w.adRoot->ActiveSelf());
    // Text components hold the shaped form of Persian text, so the raw headline goes through the
    // same shaping before the comparison.
    EXPECT_EQ(w.titleAdText->text, engine::ui::UiContext::Shape(tv->GetNativeGetHeadline()));
    EXPECT_EQ(standIn->Impressions("navaz-native-tv"), 1);
    EXPECT_FALSE(w.iconAdPixels->Empty());
    EXPECT_FALSE(w.horizontalAdPixels->Empty());
    ASSERT_TRUE(app->Screenshot(shots / "yes-no-dialog-ad.png"));
    // The ad's button records a click and closes without an answer.
    engine::Node* cta = w.adRoot->Find("CallToAction");
    ASSERT_TRUE(cta);
    app->Tap(CenterOf(*cta));
    Seconds(0.3);
    EXPECT_EQ(standIn->Clicks("navaz-native-tv"), 1);
    EXPECT_FALSE(w.GetNode().ActiveSelf());
}

TEST_F(HeadlessScreens, RewardedVideoCountsDownAndIsSkippedByTouch) {
    Seconds(0.5);
    ASSERT_TRUE(navaz::AdsBridge::IsReady("MainVideo"));
    // The dialog that offered the video stays open under it.
    navaz::MessageWindow::showDialog("برای دریافت سکه ویدیو را ببینید");
    Seconds(0.3);
    std::vector<navaz::AdsBridge::Result::Type> results;
    // The callback runs during later steps and writes into results by reference, so the vector has
    // to outlive both videos.
    navaz::AdsBridge::ShowVideo("MainVideo",
                                [&](const navaz::AdsBridge::Result& r) { results.push_back(r.Status); });
    Seconds(2.1);
    auto* overlay = app->GetScene().FindObjectOfType<navaz::AdVideoOverlay>();
    ASSERT_TRUE(overlay);
    engine::Node* screen = overlay->view;
    ASSERT_TRUE(screen->ActiveInHierarchy());
    // After 2.1 seconds the countdown reads 3. The second video below is let run for 5.2 seconds,
    // which is enough for it to finish.
    EXPECT_EQ(overlay->countdown->text, "3");
    ASSERT_TRUE(app->Screenshot(shots / "rewarded-video.png"));
    // The video covers the app: the back key does not reach the dialog hidden behind it.
    app->Back();
    Seconds(0.3);
    EXPECT_TRUE(navaz::MessageWindow::instance->GetNode().ActiveSelf());
    engine::Node* skip = screen->Find("Skip");
    ASSERT_TRUE(skip);
    app->Tap(CenterOf(*skip));
    Seconds(0.2);
    EXPECT_FALSE(screen->ActiveInHierarchy());
    // Comparing the whole vector proves two things at once: the skip reported Diss, and it
    // reported only once.
    EXPECT_EQ(results, std::vector<navaz::AdsBridge::Result::Type>{navaz::AdsBridge::Result::Type::Diss});
    // The same key that had no effect under the video now closes the message, so skipping has
    // given input back to the windows.
    app->Back();
    Seconds(0.3);
    EXPECT_FALSE(navaz::MessageWindow::instance->GetNode().ActiveSelf());
    // The next video loads by itself and, watched to the end, pays.
    Seconds(1.6);
    ASSERT_TRUE(navaz::AdsBridge::IsReady("MainVideo"));
    navaz::AdsBridge::ShowVideo("MainVideo",
                                [&](const navaz::AdsBridge::Result& r) { results.push_back(r.Status); });
    Seconds(5.2);
    EXPECT_EQ(results.back(), navaz::AdsBridge::Result::Type::Complete);
    // One result from the skipped video and one from the completed video. A second report from
    // either would make this larger.
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(HeadlessScreens, TextEntryTakesPersianTyping) {
    std::string entered;
    navaz::InputTextWindow::showDialog("لطفا نام کاربری خود را وارد نمایید.", "",
                                       [&](const std::string& v) { entered = v; });
    Seconds(0.3);
    auto& w = *navaz::InputTextWindow::instance;
    // The confirm button is hidden while the field is empty and also after the first single
    // letter. It appears once the rest of the seven-character name is typed.
    EXPECT_FALSE(w.okButton->GetNode().ActiveSelf());
    // The tap gives the field the focus, and the typed text goes there afterwards.
    app->Tap(CenterOf(w.inputName->GetNode()));
    app->TypeText("م");
    // Typing is seen by the window only when the app steps, so the button is checked after two
    // steps.
    app->Step(2);
    EXPECT_FALSE(w.okButton->GetNode().ActiveSelf());
    app->TypeText("هسا ۱۴");
    app->Step(2);
    ASSERT_TRUE(w.okButton->GetNode().ActiveSelf());
    ASSERT_TRUE(app->Screenshot(shots / "text-entry.png"));
    app->Tap(CenterOf(w.okButton->GetNode()));
    Seconds(0.3);
    // The callback gets the text as typed, not its shaped form, with the space and the Persian
    // digits kept.
    EXPECT_EQ(entered, "مهسا ۱۴");
    EXPECT_FALSE(w.GetNode().ActiveSelf());

    navaz::SettingWindow::showDialog();
    Seconds(0.3);
    ASSERT_TRUE(app->Screenshot(shots / "settings.png"));
    auto& settings = *navaz::SettingWindow::instance;
    // The version a player is asked for, in the same words as the programs' --version.
    ASSERT_NE(settings.versionText, nullptr);
    EXPECT_EQ(settings.versionText->text, engine::ui::UiContext::Shape("نسخه " NAVAZ_VERSION));
    // Shaping reorders and replaces Persian letters, so this makes sure that the version itself
    // still reads unchanged inside the label.
    EXPECT_NE(settings.versionText->text.find(NAVAZ_VERSION), std::string::npos);
    // One tap must end with the effect off, which relies on a fresh data folder starting with it
    // on.
    app->Tap(CenterOf(settings.key_effect_toggle->GetNode()));
    app->Step(1);
    EXPECT_FALSE(navaz::GameManager::_setting_keyEffect());
}

TEST_F(HeadlessScreens, UpdateRequestOverAMessage) {
    navaz::MessageWindow::showDialog("اینترنت خود را فعال نمایید");
    navaz::UpdateWindow::showDialog("برای پخش این موزیک نیاز به آخرین ورژن برنامه میباشد.");
    Seconds(0.3);
    ASSERT_TRUE(app->Screenshot(shots / "update-dialog.png"));
    auto& w = *navaz::UpdateWindow::instance;
    // The build's store decides the link: Cafebazaar by default.
    EXPECT_EQ(w.LinkOfMarket(), w.cafebazzarLink);
    // The last sibling is drawn on top, so the request has to move behind no other window,
    // including the message opened just before it.
    EXPECT_EQ(w.GetNode().SiblingIndex(), w.GetNode().Parent()->ChildCount() - 1);
    app->Back();
    Seconds(0.3);
    // One back press takes away the request alone. The message under it stays open for its own
    // press.
    EXPECT_TRUE(navaz::MessageWindow::instance->GetNode().ActiveSelf());
}

TEST_F(HeadlessScreens, GoingOfflineShowsTheInstrumentPanelOnTheGamePage) {
    navaz::OrgManager* org = navaz::OrgManager::instance;
    ASSERT_TRUE(org);
    engine::Node& panels = app->GetScene().CreateNode("PanelAnimators");
    // Two bare animators stand in for the panels. Each needs a state and the "show" flag before
    // the page change can set it.
    auto& instrument = panels.CreateChild("Instrument").AddComponent<engine::Animator>();
    auto& player = panels.CreateChild("Player").AddComponent<engine::Animator>();
    for (engine::Animator* a : {&instrument, &player}) {
        a->AddState("Idle", 0);
        a->AddBool("show", false);
    }
    // Starts opposite to the expected result, so the false checked below can only come from the
    // switch. The instrument panel starts hidden for the same reason.
    player.SetBool("show", true);
    org->pannelAnimator = &instrument;
    org->pannel2_Animator = &player;
    navaz::MenuManager::p->GoToOffline();
    Seconds(0.3);
    EXPECT_TRUE(instrument.GetBool("show"));
    EXPECT_FALSE(player.GetBool("show"));
    ASSERT_TRUE(navaz::MenuManager::p->prevPage);
    EXPECT_EQ(navaz::MenuManager::p->prevPage->GetNode().Name(), "Game");
    EXPECT_TRUE(navaz::MenuManager::p->prevPage->GetNode().ActiveSelf());
    // The manager only borrowed these pointers, so they are cleared before the scene that owns the
    // animators is torn down.
    org->pannelAnimator = nullptr;
    org->pannel2_Animator = nullptr;
}

// The back key from the keyboard down to the question whether to leave, one step a press:
// an open window first, then the play screen's way back, then the exit question on the
// first page, which a further press closes and whose yes ends the app.
TEST_F(HeadlessScreens, BackKeyWalksFromTheKeyboardToTheExitQuestion) {
    using navaz::MenuManager;
    // Despite its name, prevPage is the page now open: it reads "MainMenu" right after the tap
    // that leads there.
    auto current = [] { return MenuManager::p->prevPage->GetNode().Name(); };
    auto question = [] { return navaz::YesNoWindow::instance->GetNode().ActiveSelf(); };
    engine::Node* start = app->GetScene().Find("Canvas/Pages/EnterPage/StartButton");
    ASSERT_TRUE(start);
    app->Tap(CenterOf(*start));
    Seconds(0.5);
    ASSERT_EQ(current(), "MainMenu");
    engine::Node* play = app->GetScene().Find("Canvas/Pages/MainMenu/Tiles/PlayButton");
    ASSERT_TRUE(play);
    app->Tap(CenterOf(*play));
    Seconds(0.5);
    ASSERT_EQ(current(), "Game");

    // One press of the back key: an optional action before it, then the page, whether any window
    // is open and whether that window is the exit question afterwards.
    struct Step {
        std::function<void()> before;
        std::string page;
        bool window, questionShown;
    };
    // Back from the keyboard lands on the menu, which offers the new player's first daily gift;
    // the back key closes the gift, then asks before quitting.
    const std::vector<Step> steps = {
        {[] { navaz::MessageWindow::showDialog("اینترنت خود را فعال نمایید"); }, "Game", false, false},
        {{}, "MainMenu", true, false},
        {{}, "MainMenu", false, false},
        {{}, "MainMenu", true, true},
        {{}, "MainMenu", false, false},
        {{}, "MainMenu", true, true},
    };
    // The order carries the test, since each press starts from what the last one left. Press 1
    // closes the message on Game, 2 reaches the menu and its gift, 3 closes the gift, 4 asks, 5
    // closes the question and 6 asks again, leaving it open for the tap on yes.
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("press " + std::to_string(i + 1));
        // An empty function tests as false, so only the first press has something to set up.
        if (steps[i].before) {
            steps[i].before();
            Seconds(0.3);
        }
        app->Back();
        Seconds(0.5);
        EXPECT_EQ(current(), steps[i].page);
        EXPECT_EQ(MenuManager::IsOpenWindow(), steps[i].window);
        EXPECT_EQ(question(), steps[i].questionShown);
        // Checked after every press, so opening or closing the question must not end the app by
        // itself.
        EXPECT_FALSE(app->GetApp().QuitRequested());
    }
    EXPECT_EQ(navaz::YesNoWindow::instance->text->text, engine::ui::UiContext::Shape("میخوای از "
                                                                                     "برنامه خارج "
                                                                                     "بشی ؟"));
    ASSERT_TRUE(app->Screenshot(shots / "exit-question.png"));
    engine::Node* yes = navaz::YesNoWindow::instance->GetNode().Find("Card/Yes");
    ASSERT_TRUE(yes);
    app->Tap(CenterOf(*yes));
    // No step lies between the tap and this check: the answer has to request the quit at once.
    EXPECT_TRUE(app->GetApp().QuitRequested());
}

// The settings as a player sees them, and the MIDI rows answering taps: without a MIDI system
// on a headless run, no keyboard is connected; the source and the curve go round their choices
// and are saved.
TEST_F(HeadlessScreens, SettingsShowTheLabelSwitchesAndTheMidiChoices) {
    using navaz::SaveKeys;
    using navaz::SaveSystem;
    navaz::SettingWindow::showDialog();
    Seconds(0.4);
    auto& w = *navaz::SettingWindow::instance;
    auto shaped = [](const char* raw) { return engine::ui::UiContext::Shape(raw); };
    EXPECT_EQ(w.midiSourceText->text, shaped("هر کیبوردی"));
    EXPECT_EQ(w.midiStatusText->text, shaped("کیبوردی وصل نیست"));
    EXPECT_EQ(w.velocityText->text, shaped("معمولی"));
    ASSERT_TRUE(app->Screenshot(shots / "settings.png"));
    engine::Node* card = w.GetNode().Find("Card");
    ASSERT_TRUE(card);
    // Rows depend on their order because each tap moves one choice on from the last. The velocity
    // goes from normal to heavy to fixed. The source goes from any to off and back to any, a round
    // of two when no keyboard is connected.
    const struct {
        const char* button;
        const char* shown;
        std::string_view key;
        const char* stored;
    } taps[] = {
        {"MidiVelocity", "سنگین", SaveKeys::settingMidiVelocity, "heavy"},
        {"MidiVelocity", "ثابت", SaveKeys::settingMidiVelocity, "fixed"},
        {"MidiSource", "خاموش", SaveKeys::settingMidiIn, "off"},
        {"MidiSource", "هر کیبوردی", SaveKeys::settingMidiIn, "any"},
    };
    for (const auto& t : taps) {
        SCOPED_TRACE(t.stored);
        app->Tap(CenterOf(*card->Find(t.button)));
        Seconds(0.1);
        // Wrapping the name in a std::string compares the letters, where two char pointers would
        // compare addresses.
        engine::ui::Text* shown = std::string(t.button) == "MidiSource" ? w.midiSourceText : w.velocityText;
        EXPECT_EQ(shown->text, shaped(t.shown));
        // Drops the values held in memory, so the next read has to come from the file. It passes
        // only if the tap itself had the choice saved.
        SaveSystem::Reset(); // as after a restart
        EXPECT_EQ(SaveSystem::GetString(t.key, ""), t.stored);
    }
}

// A button that shows through the start-up fade takes a tap; only a black screen catches it.
TEST(StartButton, TakesATapFromTheFrameItShowsThroughTheFade) {
    // Builds its own app because the shared fixture steps past the fade, which is the very moment
    // tested here.
    TempDir dir;
    navaz::AppSettings s;
    s.dataDir = dir.path / "data";
    s.cacheDir = dir.path / "cache";
    s.startScene = "App";
    s.headless = true;
    navaz::HeadlessApp app(s);
    ASSERT_TRUE(app.Ready());
    app.Step(); // the scene is built
    auto* loading = navaz::LoadingSystem::p;
    ASSERT_TRUE(loading);
    // The sound set's loading overlay comes and goes first.
    auto ready = [&] { return navaz::OrgManager::instance->KeyboardReady() && !loading->Shown(); };
    // Waits up to 200 steps, five seconds, and stops as soon as the keyboard is ready and the
    // overlay is gone. The assert after it tells a timeout from success.
    for (int i = 0; i < 200 && !ready(); ++i)
        app.Step();
    ASSERT_TRUE(ready());
    app.Step(8); // its hide animation
    navaz::FadeSystem& fade = *navaz::FadeSystem::p;
    engine::Node* start = app.GetScene().Find("Canvas/Pages/EnterPage/StartButton");
    ASSERT_TRUE(start);
    // Both taps use this one point, so the fade level is all that differs between the refused tap
    // and the accepted one.
    const engine::Vector2 at = CenterOf(*start);
    auto page = [] { return navaz::MenuManager::p->prevPage->GetNode().Name(); };

    // Puts the screen fully black at once, which is level 1.
    fade.ForceFadeIn();
    app.Tap(at);
    EXPECT_EQ(page(), "EnterPage") << "a black screen takes no taps";
    fade.FadeOut(0.5f);
    app.Step(4); // a tenth of the way: the button shows, dimly
    // Confirms that the second tap lands while the fade still covers the page. At 1 the tap would
    // be refused, and at 0 the check would prove nothing about the fade.
    ASSERT_GT(fade.Level(), 0.8f);
    ASSERT_LT(fade.Level(), 1.0f);
    app.Tap(at);
    EXPECT_EQ(page(), "MainMenu");
}

// A player at level 3 whose last start was an older version.
struct ReturningPlayer : HeadlessScreens {
    // Writes the save file as an earlier run would have left it. The save system is static and
    // finds its folder through a registry, so a temporary one is set up for this function and ends
    // with it.
    void BeforeLaunch() override {
        base::ServiceRegistry earlierRun;
        earlierRun.Emplace<navaz::SaveSystem::Wiring>().dataFolder = dir.path / "data";
        navaz::SaveSystem::SetInt(navaz::SaveKeys::level, 3);
        navaz::SaveSystem::SetFloat(navaz::SaveKeys::lastVersion, 0.05f);
        navaz::SaveSystem::SetBool(navaz::SaveKeys::firstDailyGiftNotif, true);
        ASSERT_TRUE(navaz::SaveSystem::Save());
        // Comes after Save, or the values would be lost. Clearing memory makes the app load them
        // from the file as on a real start.
        navaz::SaveSystem::Reset();
    }
};

TEST_F(ReturningPlayer, SeesWhatIsNewOnceAfterAnUpdate) {
    ASSERT_TRUE(navaz::NewFeaturesWindow::instance);
    EXPECT_TRUE(navaz::NewFeaturesWindow::instance->GetNode().ActiveSelf());
    // The earlier save holds no open count, so this start is the first one counted even though the
    // player is at level 3.
    EXPECT_EQ(navaz::GameManager::openCount(), 1);
    ASSERT_TRUE(app->Screenshot(shots / "new-features.png"));
    // The stored version has moved past 0.05, so the next start no longer looks like an update.
    EXPECT_GT(navaz::SaveSystem::GetFloat(navaz::SaveKeys::lastVersion, 0), 0.05f);
}

// A player whose data folder cannot be looked into while the app starts (a link that loops).
struct SaveFileOutOfReach : HeadlessScreens {
    std::filesystem::path data() const { return dir.path / "data"; }
    std::filesystem::path away() const { return dir.path / "data.away"; }
    void BeforeLaunch() override {
        base::ServiceRegistry earlierRun;
        earlierRun.Emplace<navaz::SaveSystem::Wiring>().dataFolder = data();
        navaz::SaveSystem::SetInt(navaz::SaveKeys::coins, 777);
        navaz::SaveSystem::SetInt(navaz::SaveKeys::openCount, 5);
        ASSERT_TRUE(navaz::SaveSystem::Save());
        navaz::SaveSystem::Reset();
        // Moves the real folder aside and puts a link named data in its place. Its target is
        // relative to the folder holding the link, so it points at itself and a lookup through it
        // fails, while the saved file stays whole under the other name.
        std::filesystem::rename(data(), away());
        std::filesystem::create_directory_symlink("data", data());
    }
};

TEST_F(SaveFileOutOfReach, ThePlayerIsToldAndNothingIsLostOnceTheFileIsBack) {
    std::vector<std::string> shown;
    engine::Node& stack = navaz::ToastSystem::insatnce->GetNode();
    // Gathers the text of every toast now in the stack, skipping children without a text
    // component.
    for (int i = 0; i < stack.ChildCount(); ++i)
        if (auto* t = stack.GetChild(i)->GetComponentInChildren<engine::ui::Text>()) shown.push_back(t->text);
    const std::string notice = engine::ui::UiContext::Shape(navaz::SaveSystem::cannotSaveText);
    // Exactly one: the player is told, but not once for each failed attempt.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), notice), 1);

    // Removing a link deletes the link itself and does not follow it. This has to come first, to
    // free the name for the real folder.
    std::filesystem::remove(data());
    std::filesystem::rename(away(), data());
    navaz::GameManager::EarnCoins(3, false);
    app->Step(1);
    // 777 from the file plus the 3 just earned. A total of 3 would mean that the session had
    // started from nothing and overwritten the player's coins.
    EXPECT_EQ(navaz::GameManager::coins(), 780);
    // Forgets the values in memory, so both checks below read what was really written.
    navaz::SaveSystem::Reset();
    EXPECT_EQ(navaz::SaveSystem::GetInt(navaz::SaveKeys::coins, 0), 780);
    // Stays at 5, not 6: the start made without the file does not change the stored count.
    EXPECT_EQ(navaz::SaveSystem::GetInt(navaz::SaveKeys::openCount, 0), 5);
}

TEST_F(HeadlessScreens, ThreeToastsNearTheTop) {
    navaz::ToastSystem::Toast("اینترنت خود را فعال نمایید", 3);
    Seconds(0.2);
    navaz::ToastSystem::Toast("نیاز به سطح 2", 3);
    Seconds(0.2);
    navaz::ToastSystem::Toast("آواتار با موفقیت ثبت شد", 3);
    Seconds(1.2);
    // The first toast is 1.6 seconds old by now (0.2 + 0.2 + 1.2), so all three are still within
    // their time of 3.
    ASSERT_TRUE(app->Screenshot(shots / "three-toasts.png"));
    const platform::Picture* frame = app->Render();
    ASSERT_TRUE(frame);
    // Three pills down from the top, 55 apart, raised lapis left of their centred texts.
    for (int i = 0; i < 3; ++i) {
        // Counted from the bottom of a 720 high picture, this gives 665, 610 and 555 for the three
        // pills.
        const int y = 720 - 28 - 27 - 55 * i;
        EXPECT_TRUE(Near(Pixel(frame, 640 - 110, y), 0x1E, 0x4A, 0x68)) << i;
    }
}

TEST_F(HeadlessScreens, LoadingOverlayHalfWay) {
    struct Work {
        // The delay is taken by value, so it lives in the coroutine's own frame while it waits.
        static engine::Routine Wait(double s) { co_await engine::WaitForSeconds(s); }
    };
    navaz::LoadingSystem& loading = *navaz::LoadingSystem::p;
    // Five seconds of work outlast the 1.2 seconds stepped below, so the overlay is caught before
    // the work can finish.
    loading.Loading(Work::Wait(5), {}, true);
    // The bar creeps towards 80 %: about half way after a little over a second.
    Seconds(1.2);
    const float progress = loading.ShownProgress();
    EXPECT_NEAR(progress, 0.5f, 0.08f);
    ASSERT_TRUE(app->Screenshot(shots / "loading-overlay.png"));
    const platform::Picture* frame = app->Render();
    ASSERT_TRUE(frame);
    engine::Node* track = loading.GetNode().Find("Card/Track");
    ASSERT_TRUE(track);
    const engine::Rect bar = engine::ui::RectTransform::Of(*track)->CanvasRect();
    int saffron = 0;
    // Walks the middle row of the track and counts the filled pixels. Their share of the width
    // must match the reported progress: on a track 400 wide, progress 0.5 means about 200 of them.
    for (int x = int(bar.x); x < int(bar.XMax()); ++x)
        if (Near(Pixel(frame, x, int(bar.Center().y)), 0xE0, 0xA5, 0x26, 40)) ++saffron;
    EXPECT_NEAR(double(saffron) / bar.width, progress, 0.06);
    // Filled from the right, as Persian reads.
    const int y = int(bar.Center().y);
    // The share alone would also fit a bar filled from the left, so a point 4 pixels inside each
    // end settles the direction.
    EXPECT_TRUE(Near(Pixel(frame, int(bar.XMax()) - 4, y), 0xE0, 0xA5, 0x26, 40));
    EXPECT_FALSE(Near(Pixel(frame, int(bar.x) + 4, y), 0xE0, 0xA5, 0x26, 40));
}

TEST(ProgressionFlags, AdsOffAndTheMarketReachTheScene) {
    // A wrong value must be refused with a message that names its flag, so the user can tell which
    // of several to correct.
    for (const auto& [flag, value] : {std::pair{"--market", "Bazar"}, std::pair{"--ads", "maybe"}}) {
        const auto refused = navaz::ParseFlags({flag, value});
        ASSERT_FALSE(refused) << flag;
        EXPECT_NE(refused.Error().message.find(flag), std::string::npos) << refused.Error().message;
    }

    TempDir dir;
    auto settings = navaz::ParseFlags({"--ads", "off", "--market", "myket", "--headless", "--start-scene",
                                       "App", "--data-dir", (dir.path / "data").string(), "--cache-dir",
                                       (dir.path / "cache").string()});
    ASSERT_TRUE(settings) << settings.Error().message;
    // The value was given in lower case and comes out in the spelling that the settings use.
    EXPECT_EQ(settings->market, "Myket");
    navaz::HeadlessApp app(*settings);
    ASSERT_TRUE(app.Ready());
    // Five seconds, well past the start-up in which the other tests find these ads loaded, so not
    // being ready is not a matter of checking too early.
    app.Step(200);
    EXPECT_FALSE(navaz::AdsBridge::IsReady("MainVideo"));
    EXPECT_FALSE(navaz::AdsBridge::IsReady("TVAd"));
    ASSERT_TRUE(navaz::UpdateWindow::instance);
    EXPECT_EQ(navaz::UpdateWindow::instance->LinkOfMarket(), navaz::UpdateWindow::instance->myketLink);
}
