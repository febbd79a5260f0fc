#include "ScreensFixture.h"
#include "engine/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "platform/ads/AdNetwork.h"
#include "screens/AdPictureView.h"
#include "screens/FText.h"
#include "screens/InputTextWindow.h"
#include "screens/MessageWindow.h"
#include "screens/SettingWindow.h"
#include "screens/UIBadge.h"
#include "screens/YesNoWindow.h"
#include "screens/_5StarsWindow.h"

using navaz::MenuManager;
using navaz::MessageWindow;
using navaz::YesNoWindow;

using WindowsTest = ScreensFixture;

TEST_F(WindowsTest, EveryWindowStartsHiddenNearTheFront) {
    Frames(1);
    engine::Node& root = *screens.windowsRoot;
    ASSERT_GE(root.ChildCount(), 7);
    for (int i = 0; i < root.ChildCount(); ++i)
        EXPECT_FALSE(root.GetChild(i)->ActiveSelf()) << root.GetChild(i)->Name();
    EXPECT_FALSE(MenuManager::IsOpenWindow());
}

TEST_F(WindowsTest, BackKeyClosesOnlyTheTopmostWindow) {
    Frames(1);
    MessageWindow::showDialog("اول");
    YesNoWindow::showDialog("دوم", [] {});
    engine::Node& message = MessageWindow::instance->GetNode();
    engine::Node& question = YesNoWindow::instance->GetNode();
    Frames(10);
    EXPECT_TRUE(MenuManager::IsOpenWindow());

    Back();
    // Closing: still active and on top until its hide animation ends.
    EXPECT_TRUE(question.ActiveSelf());
    EXPECT_TRUE(YesNoWindow::instance->IsClosing());
    Seconds(0.2);
    EXPECT_FALSE(question.ActiveSelf());
    EXPECT_EQ(question.SiblingIndex(), 0);
    EXPECT_TRUE(message.ActiveSelf());
    EXPECT_TRUE(MenuManager::IsOpenWindow());
    // The message is still open: the volume stays low.
    EXPECT_EQ(volumes.back(), 0.3f);

    Back();
    Seconds(0.2);
    EXPECT_FALSE(message.ActiveSelf());
    EXPECT_FALSE(MenuManager::IsOpenWindow());
    EXPECT_EQ(volumes.back(), 1.0f);
    EXPECT_EQ(std::count(volumes.begin(), volumes.end(), 1.0f), 1);
}

TEST_F(WindowsTest, AWindowWithoutBackStaysAndShieldsThoseBelow) {
    Frames(1);
    MessageWindow::showDialog("زیر");
    navaz::SettingWindow::instance->backWithButton = false;
    navaz::SettingWindow::showDialog();
    Frames(10);
    Back();
    Back();
    Seconds(0.3);
    EXPECT_TRUE(navaz::SettingWindow::instance->GetNode().ActiveSelf());
    EXPECT_TRUE(MessageWindow::instance->GetNode().ActiveSelf());
}

TEST_F(WindowsTest, ALaterRequestReplacesTheEarlierOne) {
    Frames(1);
    std::vector<std::string> ran;
    MessageWindow::showDialog("پیام اول", [&] { ran.push_back("first"); });
    MessageWindow::showDialog("پیام دوم", [&] { ran.push_back("second"); });
    EXPECT_EQ(MessageWindow::instance->text->text, engine::ui::UiContext::Shape("پیام دوم"));
    MessageWindow::instance->OK();
    EXPECT_EQ(ran, std::vector<std::string>{"second"});

    // An action that asks the next question finds the window open with it.
    YesNoWindow::showDialog(
        "ادامه؟", [&] { YesNoWindow::showDialog("مطمئنید؟", [&] { ran.push_back("sure"); }); },
        [&] { ran.push_back("no"); });
    Frames(10);
    YesNoWindow::instance->Yes();
    Seconds(0.3);
    EXPECT_TRUE(YesNoWindow::instance->GetNode().ActiveSelf());
    EXPECT_EQ(YesNoWindow::instance->text->text, engine::ui::UiContext::Shape("مطمئنید؟"));
    YesNoWindow::instance->Yes();
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "sure"}));
}

// A second tap while a dialog fades out (both buttons still on screen) is not a second answer.
TEST_F(WindowsTest, ADialogTakesOneAnswerPerRequest) {
    Frames(1);
    std::vector<std::string> ran;
    auto note = [&](const char* what) { return [&ran, what] { ran.push_back(what); }; };
    struct Case {
        const char* name;
        std::function<void()> open, first, second;
        const char* answered;
    } cases[] = {
        {"question", [&] { YesNoWindow::showDialog("؟", note("yes"), note("no")); },
         [] { YesNoWindow::instance->Yes(); }, [] { YesNoWindow::instance->No(); }, "yes"},
        {"question, no first", [&] { YesNoWindow::showDialog("؟", note("yes"), note("no")); },
         [] { YesNoWindow::instance->No(); }, [] { YesNoWindow::instance->Yes(); }, "no"},
        {"rating", [&] { navaz::_5StarsWindow::showDialog(note("rate"), note("later")); },
         [] { navaz::_5StarsWindow::instance->Yes(); }, [] { navaz::_5StarsWindow::instance->No(); }, "rate"},
        {"text entry",
         [&] {
             navaz::InputTextWindow::showDialog(
                 "نام", "مهسا", [&](const std::string&) { ran.push_back("ok"); }, note("cancel"));
         },
         [] { navaz::InputTextWindow::instance->Ok(); }, [] { navaz::InputTextWindow::instance->Cancel(); },
         "ok"},
        {"message", [&] { MessageWindow::showDialog("!", note("ok")); },
         [] { MessageWindow::instance->OK(); }, [] { MessageWindow::instance->OK(); }, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        c.open();
        Frames(10);
        c.first();
        Frames(2);
        c.second();
        Back(); // nor does the back key close it a second time
        Seconds(0.3);
        EXPECT_EQ(ran, std::vector<std::string>{c.answered});
        EXPECT_FALSE(MenuManager::IsOpenWindow());
    }
}

// Only the lowest open window dims, so a window over another does not darken the screen twice, and
// a question handing over to a message never leaves the screen undimmed.
TEST_F(WindowsTest, StackedWindowsDimTheScreenOnce) {
    Frames(1);
    auto dim = [](navaz::Window* w) { return w->backdrop->color.a; };
    MessageWindow* message = MessageWindow::instance;
    YesNoWindow* question = YesNoWindow::instance;
    MessageWindow::showDialog("زیر");
    Frames(10);
    EXPECT_FLOAT_EQ(dim(message), 0.55f);
    YesNoWindow::showDialog("رو", [] {});
    Frames(10);
    EXPECT_FLOAT_EQ(dim(question), 0);
    EXPECT_FLOAT_EQ(dim(message), 0.55f);
    Back(); // the question fades out over the message's dim
    EXPECT_FLOAT_EQ(dim(question), 0);
    Seconds(0.3);
    EXPECT_FLOAT_EQ(dim(message), 0.55f);
    message->OK(); // the last window takes its dim along as it fades
    EXPECT_FLOAT_EQ(dim(message), 0.55f);
    Seconds(0.3);

    YesNoWindow::showDialog("ادامه؟", [] { MessageWindow::showDialog("انجام شد"); });
    Frames(10);
    EXPECT_FLOAT_EQ(dim(question), 0.55f);
    question->Yes();
    EXPECT_FLOAT_EQ(dim(question), 0.55f);
    EXPECT_FLOAT_EQ(dim(message), 0.55f);
    Seconds(0.3);
    EXPECT_FLOAT_EQ(dim(message), 0.55f);
}

TEST_F(WindowsTest, AClosingWindowClosesOnce) {
    struct Counting : navaz::Window {
        int closes = 0;
        void OnClose() override { ++closes; }
    };
    engine::Node& node = engine::ui::CreateUiNode(world->GetScene(), "Counting", screens.windowsRoot);
    node.AddComponent<engine::Animator>().AddState("Hide", 0.15f);
    auto& w = node.AddComponent<Counting>();
    Frames(1);
    w.Show();
    Frames(2);
    Back();
    Frames(2);
    Back();    // still on top while it fades out
    w.Close(); // a double tap on a close button
    Seconds(0.3);
    EXPECT_EQ(w.closes, 1);
    EXPECT_FALSE(node.ActiveSelf());
}

TEST_F(WindowsTest, AQuestionClosedWithTheBackKeyRunsNeitherAction) {
    Frames(1);
    int yes = 0, no = 0;
    // An ad is asked for, but there is no "TVAd" placement in this scene.
    YesNoWindow::showDialog(
        "خروج؟", [&] { ++yes; }, [&] { ++no; }, true);
    Frames(5);
    EXPECT_EQ(volumes.back(), 0.3f);
    Back();
    Seconds(0.3);
    EXPECT_EQ(yes + no, 0);
    EXPECT_EQ(volumes.back(), 1.0f);
    EXPECT_FALSE(YesNoWindow::instance->adRoot->ActiveSelf());
}

TEST_F(WindowsTest, TextEntryOffersOkFromTwoCharacters) {
    Frames(1);
    std::string entered;
    navaz::InputTextWindow::showDialog("لطفا نام کاربری خود را وارد نمایید.", "م",
                                       [&](const std::string& v) { entered = v; });
    auto& w = *navaz::InputTextWindow::instance;
    EXPECT_EQ(w.title->text(), "لطفا نام کاربری خود را وارد نمایید.");
    EXPECT_EQ(w.inputName->GetText(), "م");
    EXPECT_FALSE(w.okButton->GetNode().ActiveSelf());
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"", false}, {"م", false}, {"مه", true}, {"ab", true}, {"a", false}, {"مهسا", true}};
    for (const auto& c : cases) {
        w.inputName->SetText(c.text); // the field's change calls OnChangeValue
        EXPECT_EQ(w.okButton->GetNode().ActiveSelf(), c.ok) << c.text;
    }
    w.Ok();
    EXPECT_EQ(entered, "مهسا");
}

TEST_F(WindowsTest, SettingsShowAndStoreTheTwoToggles) {
    Frames(1);
    navaz::GameManager::_setting_keyEffect(false);
    navaz::SettingWindow::showDialog();
    auto& w = *navaz::SettingWindow::instance;
    EXPECT_TRUE(w.intro_app_music_toggle->IsOn());
    EXPECT_FALSE(w.key_effect_toggle->IsOn());
    w.intro_app_music_toggle->SetIsOn(false);
    w.key_effect_toggle->SetIsOn(true);
    navaz::SaveSystem::Reset(); // as after a restart
    EXPECT_FALSE(navaz::GameManager::_setting_intro_app_music());
    EXPECT_TRUE(navaz::GameManager::_setting_keyEffect());
}

TEST_F(WindowsTest, BadgeAndShapedText) {
    engine::Node& host = engine::ui::CreateUiNode(world->GetScene(), "Badge", nullptr);
    engine::ui::Text& label = engine::ui::CreateText(host, "Count", "", 16, engine::Color::White());
    auto& badge = host.AddComponent<navaz::UIBadge>();
    badge.rootView = &host;
    badge.text = &label;
    badge.Set(3);
    EXPECT_TRUE(host.ActiveSelf());
    EXPECT_EQ(label.text, "3");
    badge.Set(0);
    EXPECT_FALSE(host.ActiveSelf());

    auto& f = label.GetNode().AddComponent<navaz::FText>();
    f.text("سطح 2");
    EXPECT_EQ(f.text(), "سطح 2");
    EXPECT_EQ(label.text, engine::ui::UiContext::Shape("سطح 2"));
}

TEST(AdPictureView, AveragesThePixelsIntoCells) {
    // 4 x 2 pixels: the left half black and white, the right half pure red.
    platform::AdPicture p{4,
                          2,
                          {0x000000FF, 0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF, //
                           0xFFFFFFFF, 0x000000FF, 0xFF0000FF, 0xFF000000}};
    navaz::AdPictureView view;
    view.Set(&p, 2);
    ASSERT_EQ(view.Columns(), 2);
    ASSERT_EQ(view.Rows(), 1);
    EXPECT_NEAR(view.Cell(0, 0).r, 0.5f, 1e-6);
    EXPECT_NEAR(view.Cell(0, 0).g, 0.5f, 1e-6);
    EXPECT_NEAR(view.Cell(1, 0).r, 1.0f, 1e-6);
    EXPECT_NEAR(view.Cell(1, 0).g, 0.0f, 1e-6);
    EXPECT_NEAR(view.Cell(1, 0).a, 0.75f, 1e-6);
    // A picture whose pixels do not match its size is refused, not read past its end.
    platform::AdPicture bad{10, 10, {0xFFFFFFFF}};
    view.Set(&bad);
    EXPECT_TRUE(view.Empty());
}

// Windows without a hide animation leave the top at once; the one uncovered must not take the same
// press. The topmost is created first so that it is stepped before the one under it.
TEST_F(WindowsTest, OnePressClosesOneWindowEvenWithoutHideAnimations) {
    engine::Node& root = *screens.windowsRoot;
    auto plain = [&](const char* name) -> navaz::Window& {
        return engine::ui::CreateUiNode(world->GetScene(), name, &root).AddComponent<navaz::Window>();
    };
    navaz::Window& top = plain("PlainTop");
    navaz::Window& under = plain("PlainUnder");
    Frames(1);
    under.Show();
    top.Show();
    Frames(2);
    Back();
    EXPECT_FALSE(top.GetNode().ActiveSelf());
    EXPECT_TRUE(under.GetNode().ActiveSelf());
    Frames(1);
    Back();
    EXPECT_FALSE(under.GetNode().ActiveSelf());
}
