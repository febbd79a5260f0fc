// Knowing where you are on the keyboard, in the whole headless app: the note names and the
// computer keys' letters lie on the keys and follow the scroll and the rows; the arrows and
// the wheel scroll by an octave; Page Up / Page Down move the rows; the settings switch the
// labels off.
#include "app/HeadlessApp.h"

#include "app/scene/KeyLabels.h"
#include "common/KeyboardReady.h"
#include "common/TempDir.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/RaycastHit.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "instrument/DesktopKeyRows.h"
#include "instrument/KeyboardTouchManager.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "screens/SettingWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace navaz {
namespace {

TEST(KeyLabels, NamesEveryKeyInPersianWithItsOctave) {
    struct Case {
        int keyId;
        const char* name;
    };
    for (Case c : {Case{1, "دو۲"},
                   {2, "دو♯۲"},
                   {3, "ر۲"},
                   {12, "سی۲"},
                   {25, "دو۴"},
                   {30, "فا۴"},
                   {31, "فا♯۴"},
                   {32, "سل۴"},
                   {35, "لا♯۴"},
                   {61, "دو۷"}})
        EXPECT_EQ(KeyLabels::NoteName(c.keyId), c.name) << c.keyId;
    EXPECT_EQ(KeyLabels::KeyLetter('z'), "Z");
    EXPECT_EQ(KeyLabels::KeyLetter(';'), ";");
}

class KeyboardOrientation : public ::testing::Test {
  protected:
    void SetUp() override {
        AppSettings s = KeyboardSettings(dir.path);
        s.startPage = "Game"; // the keyboard's page, where keys are labelled and played
        app = std::make_unique<HeadlessApp>(s);
        ASSERT_TRUE(app->Ready());
        StepUntilKeyboardReady(*app, 2000, std::chrono::microseconds(200));
        ASSERT_TRUE(OrgManager::instance->KeyboardReady());
        app->Step(90);
    }

    OrgManager& Manager() { return *OrgManager::instance; }
    int ViewC() { return DesktopKeyRows::BaseKeyId(Manager(), *Manager().cameraKeyboard); }
    engine::ui::Text* Label(const char* kind, int keyId) {
        engine::Node* n = app->GetScene().Find("Canvas/Pages/Game/KeyLabels/" + std::string(kind) + " " +
                                               std::to_string(keyId));
        return n ? n->GetComponent<engine::ui::Text>() : nullptr;
    }
    bool Shown(const char* kind, int keyId) {
        engine::ui::Text* t = Label(kind, keyId);
        return t && t->GetNode().ActiveInHierarchy();
    }
    // The mouse wheel over the keyboard, dy canvas pixels away from the player.
    void Wheel(float dy) {
        platform::PlatformEvent e;
        e.type = platform::PlatformEventType::Scroll;
        e.position = {640, 200};
        e.delta = {0, dy};
        app->Send(e);
        app->Step();
    }
    void Press(engine::KeyCode key) {
        app->Key(key, true);
        app->Step();
        app->Key(key, false);
        app->Step();
    }

    TempDir dir;
    std::unique_ptr<HeadlessApp> app;
};

TEST_F(KeyboardOrientation, LabelsLieOnTheKeysAndFollowTheScrollAndTheRows) {
    const int c = ViewC();
    ASSERT_EQ(c, 13);
    EXPECT_EQ(Label("Letter", c)->text, "Z");
    EXPECT_EQ(Label("Letter", c + 1)->text, "S");
    EXPECT_EQ(Label("Letter", c + 12)->text, "Q");
    EXPECT_EQ(Label("Name", 25)->text, engine::ui::UiContext::Shape("دو۴"));
    EXPECT_FALSE(Shown("Letter", c + 12 + 20)) << "beyond the upper row's last key";
    // The label sits on its key: the key's own ray hits it there.
    const engine::Vector2 at = engine::ui::RectOf(Label("Name", 25)->GetNode()).anchoredPosition;
    const engine::Ray ray = Manager().cameraKeyboard->ScreenPointToRay({at.x, at.y, 0});
    engine::RaycastHit hit;
    ASSERT_TRUE(engine::Physics::Raycast(app->GetScene(), ray, hit, 40, -1));
    EXPECT_EQ(hit.node, &Manager().IdToOrgKey(25)->GetNode());

    struct Step {
        const char* name;
        std::function<void()> act;
        int viewC, zKey; // the leftmost C in view, and the key the letter Z now lies on
    };
    const std::vector<Step> steps = {
        {"right arrow", [&] { Press(engine::KeyCode::RightArrow); }, 25, 25},
        {"wheel a notch towards the player", [&] { Wheel(-60); }, 37, 37},
        {"left arrow", [&] { Press(engine::KeyCode::LeftArrow); }, 25, 25},
        {"page up", [&] { Press(engine::KeyCode::PageUp); }, 25, 37},
        {"page up again", [&] { Press(engine::KeyCode::PageUp); }, 25, 49},
        {"page up at the top", [&] { Press(engine::KeyCode::PageUp); }, 25, 49},
        {"page down", [&] { Press(engine::KeyCode::PageDown); }, 25, 37},
        {"half a notch, twice",
         [&] {
             Wheel(30);
             Wheel(30);
         },
         13, 25},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        app->Step();
        EXPECT_EQ(ViewC(), s.viewC);
        EXPECT_EQ(Label("Letter", s.zKey)->text, "Z");
        EXPECT_EQ(Shown("Letter", s.zKey), s.zKey >= ViewC() && s.zKey < ViewC() + 36);
    }
    // Z plays the key it is drawn on.
    app->Key(static_cast<engine::KeyCode>('z'), true);
    app->Step();
    EXPECT_TRUE(Manager().IdToOrgKey(25)->isDown);
    app->Key(static_cast<engine::KeyCode>('z'), false);
    app->Step(2);
}

TEST_F(KeyboardOrientation, TheSettingsSwitchTheLabelsOffAndTheChoiceIsKept) {
    ASSERT_TRUE(Shown("Name", 25));
    ASSERT_TRUE(Shown("Letter", 13));
    SettingWindow::showDialog();
    app->Step(10);
    SettingWindow& w = *SettingWindow::instance;
    ASSERT_TRUE(w.noteNamesToggle && w.keyLettersToggle);
    EXPECT_TRUE(w.noteNamesToggle->IsOn());
    w.noteNamesToggle->SetIsOn(false);
    app->Step();
    EXPECT_FALSE(Shown("Name", 25));
    EXPECT_TRUE(Shown("Letter", 13));
    w.keyLettersToggle->SetIsOn(false);
    app->Step();
    EXPECT_FALSE(Shown("Letter", 13));
    SaveSystem::Reset(); // as after a restart
    EXPECT_FALSE(SaveSystem::GetBool(SaveKeys::settingNoteNames, true));
    EXPECT_FALSE(SaveSystem::GetBool(SaveKeys::settingKeyLetters, true));
    w.Close();
    app->Step(10);
    // While the window was open the arrows scrolled nothing; now they do again.
    SettingWindow::showDialog();
    app->Step(10);
    Press(engine::KeyCode::RightArrow);
    EXPECT_EQ(ViewC(), 13);
    w.Close();
    app->Step(10);
    Press(engine::KeyCode::RightArrow);
    EXPECT_EQ(ViewC(), 25);
}

} // namespace
} // namespace navaz
