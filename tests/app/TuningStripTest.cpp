// The tuning strip and window on the whole headless app: one tap toggles a pitch class while a
// key sounds, the window puts a mode on the strip, and the strip in Segah as a picture (its
// korons lit in saffron, each with the koron sign drawn under its name).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/HeadlessApp.h"
#include "app/scene/TuningWindow.h"
#include "common/KeyboardReady.h"
#include "common/TempDir.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "instrument/MidiKeyboard.h"
#include "instrument/OrgManager.h"
#include "instrument/OrgTuning.h"
#include "platform/Picture.h"
#include "screens/MenuManager.h"
#include "screens/Palette.h"
#include "screens/TutorialItem.h"
#include "screens/TutorialManager.h"

namespace navaz {
namespace {

class TuningStripTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppSettings s = KeyboardSettings(dir.path);
        app = std::make_unique<HeadlessApp>(s);
        ASSERT_TRUE(app->Ready());
        // A returning player, on the play screen as the menu's play tile opens it.
        app->Step(2);
        for (const char* step : {"first_Menu", "first_Game_music", "Game_firstTouch", "Game_selectRitm"})
            if (TutorialItem* t = TutorialManager::GetTutorial(step)) t->SetDone(true);
        if (MenuManager::p) MenuManager::p->GoToOffline();
        for (int i = 0; i < 400 && !(OrgManager::instance && OrgManager::instance->KeyboardReady()); ++i)
            app->Step();
        app->Step(160); // the start-up fade covers the screen, and takes the taps, until it is over
        ASSERT_NE(OrgTuning::instance, nullptr);
    }
    engine::Vector2 Center(const std::string& path) {
        engine::Node* n = app->GetScene().Find(path);
        EXPECT_NE(n, nullptr) << path;
        return n ? engine::ui::RectOf(*n).CanvasRect().Center() : engine::Vector2{};
    }

    TempDir dir{"tuning-strip"};
    std::unique_ptr<HeadlessApp> app;
};

TEST_F(TuningStripTest, OneTapTogglesAPitchClassAndTheWindowPutsAModeOnTheStrip) {
    OrgTuning& t = *OrgTuning::instance;
    const std::string strip = "Canvas/Pages/Game/TuningStrip/";
    using A = OrgTuning::Accidental;
    for (A expected : {A::Koron, A::Sori, A::Natural}) {
        app->Tap(Center(strip + "Pc4"));
        EXPECT_EQ(t.StateOf(4), expected);
    }

    app->Tap(Center(strip + "Open"));
    app->Step(10);
    ASSERT_NE(TuningWindow::instance, nullptr);
    ASSERT_TRUE(TuningWindow::instance->GetNode().ActiveInHierarchy());
    const std::string window = "Canvas/Windows/TuningWindow/Card/";
    app->Tap(Center(window + "Model_vaziri"));
    app->Tap(Center(window + "Preset_segah"));
    EXPECT_EQ(t.Current().name, "سه‌گاه می کرن (وزیری)");
    EXPECT_EQ(t.Current().cents[4], -50);
    EXPECT_EQ(t.Current().cents[11], -50);
    if (const char* keep = std::getenv("NAVAZ_KEEP_SCREENSHOTS")) {
        app->Step(10);
        ASSERT_TRUE(app->Screenshot(std::filesystem::path(keep) / "tuning-window.png"));
    }
    app->Tap(Center(window + "Tonic_2")); // Segah moved to D: D and A koron
    EXPECT_EQ(t.Current().cents[2], -50);
    EXPECT_EQ(t.Current().cents[9], -50);
    EXPECT_EQ(t.Current().cents[4], 0);
    // The MIDI keyboard's tuning keys move an octave down, the koron pedal to the sostenuto.
    app->Tap(Center(window + "MidiKeys"));
    EXPECT_EQ(MidiKeyboard::TuningKeysFrom(), 12);
    app->Tap(Center(window + "MidiPedal"));
    EXPECT_EQ(MidiKeyboard::KoronController(), 66);
    app->Tap(Center(window + "Store_0"));
    EXPECT_TRUE(t.HasSlot(0));
    app->Tap(Center(window + "Tonic_4"));
    app->Tap(Center(window + "Close"));
    app->Step(20);
    EXPECT_FALSE(TuningWindow::instance->GetNode().ActiveInHierarchy());
    // The panel opens it too.
    app->Tap(Center("Canvas/Pages/Game/Hud/TempoCard/TuningButton"));
    app->Step(10);
    EXPECT_TRUE(TuningWindow::instance->GetNode().ActiveInHierarchy());
    app->Tap(Center(window + "Close"));
    app->Step(20);

    // The strip in Segah on E: E and B koron, saffron, with the sign; the rest natural.
    const platform::Picture* frame = app->Render();
    ASSERT_NE(frame, nullptr);
    auto pixel = [&](const std::string& path, float dx, float dy) {
        const engine::Vector2 c = Center(path);
        return frame->At(static_cast<int>(c.x + dx), 720 - 1 - static_cast<int>(c.y + dy));
    };
    for (int pc = 0; pc < 12; ++pc) {
        const auto p = pixel(strip + "Pc" + std::to_string(pc), -20, 0); // the face beside the label
        const bool saffron = p.r > 200 && p.g > 140 && p.g < 190 && p.b < 80;
        EXPECT_EQ(saffron, pc == 4 || pc == 11)
            << "pitch class " << pc << ": " << int(p.r) << "," << int(p.g) << "," << int(p.b);
    }
    // The koron sign's stem: dark ink on the saffron face where the sign stands.
    bool ink = false;
    engine::Node* sign = app->GetScene().Find(strip + "Pc4/Sign");
    ASSERT_NE(sign, nullptr);
    const engine::Rect r = engine::ui::RectOf(*sign).CanvasRect();
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.YMax()); ++y) {
        const auto p = frame->At(static_cast<int>(r.x + 0.32f * r.width), 720 - 1 - y);
        ink = ink || (p.r < 90 && p.g < 90 && p.b < 90);
    }
    EXPECT_TRUE(ink) << "no koron sign drawn on E";
    const auto path = dir.path / "tuning-strip-segah.png";
    ASSERT_TRUE(app->Screenshot(path));
    if (const char* keep = std::getenv("NAVAZ_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(path, std::filesystem::path(keep) / path.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    // And the stored one comes back from the window's first place.
    ASSERT_TRUE(t.RecallSlot(0));
    EXPECT_EQ(t.Current().cents[9], -50);
}

// The window lights the mode and tonic only while the keys play them: a cell edited on the strip
// leaves a tuning no mode names.
TEST_F(TuningStripTest, TheWindowLightsAModeOnlyWhileItSounds) {
    const std::string strip = "Canvas/Pages/Game/TuningStrip/";
    const std::string window = "Canvas/Windows/TuningWindow/Card/";
    auto lit = [&](const std::string& name) {
        engine::Node* n = app->GetScene().Find(window + name);
        EXPECT_NE(n, nullptr) << name;
        const auto* face = n ? n->GetComponent<engine::ui::Image>() : nullptr;
        return face && face->color == palette::Saffron;
    };
    auto open = [&] {
        app->Tap(Center(strip + "Open"));
        app->Step(10);
    };
    auto close = [&] {
        app->Tap(Center(window + "Close"));
        app->Step(20);
    };
    open();
    app->Tap(Center(window + "Preset_segah"));
    EXPECT_TRUE(lit("Preset_segah"));
    EXPECT_TRUE(lit("Tonic_4"));
    close();
    app->Tap(Center(strip + "Pc0")); // C koron: no longer Segah
    open();
    EXPECT_FALSE(lit("Preset_segah"));
    EXPECT_FALSE(lit("Tonic_4"));
    close();
    app->Tap(Center(strip + "Pc0"));
    app->Tap(Center(strip + "Pc0")); // back to natural: Segah again
    open();
    EXPECT_TRUE(lit("Preset_segah"));
}

} // namespace
} // namespace navaz
