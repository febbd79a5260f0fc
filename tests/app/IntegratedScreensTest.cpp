// The screens as the pieces meet in the whole app: controls that two features put on one card,
// the back key on the song player's page, the player's own song list in Persian.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scene/KeyLabels.h"
#include "app/scene/SongsWindow.h"
#include "common/PlayApp.h"
#include "engine/Input.h"
#include "engine/ui/UiContext.h"
#include "platform/Picture.h"
#include "recording/OrgRecordManager.h"
#include "recording/RecordClip.h"
#include "screens/MenuManager.h"
#include "screens/SettingWindow.h"

namespace {

using navaz::OrgRecordManager;

struct IntegratedScreens : PlayApp {
    // A take of chords on the player's device: 18 notes over 11 seconds.
    void SaveTake() {
        navaz::RecordClip clip;
        clip.clipLength = 11;
        clip.localFileId = "0123456789ABCDEF0123456789ABCDEF";
        clip.AddEvent({0.f, "SAZ", "santur"});
        for (int i = 0; i < 6; ++i)
            for (int k : {0, 4, 7})
                clip.AddNote({48 + k + (i % 2) * 2, 0.5f + 1.8f * float(i), 0.6f});
        const base::Result<bool> saved = navaz::RecordClip::SaveInLocal(clip);
        ASSERT_TRUE(saved.Ok());
    }
    bool Current(const std::string& page) {
        return navaz::MenuManager::IsCurrentPage(Node("Canvas/Pages/" + page));
    }
};

bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    const float w = std::min(a.XMax(), b.XMax()) - std::max(a.x, b.x);
    const float h = std::min(a.YMax(), b.YMax()) - std::max(a.y, b.y);
    return w > 1 && h > 1;
}

// The settings card gathers rows and buttons from the screens, the tuning, the challenge and the
// version: none may lie over another.
TEST_F(IntegratedScreens, NoControlOfTheSettingsCardLiesOverAnother) {
    Launch("MainMenu");
    navaz::SettingWindow::showDialog();
    Seconds(0.6);
    engine::Node& card = Node("Canvas/Windows/SettingWindow/Card");
    std::vector<engine::Node*> parts;
    for (int i = 0; i < card.ChildCount(); ++i)
        if (engine::Node* c = card.GetChild(i); c->ActiveInHierarchy() && engine::ui::RectTransform::Of(*c))
            parts.push_back(c);
    ASSERT_NE(card.Find("Tuning"), nullptr);
    ASSERT_NE(card.Find("Version"), nullptr);
    ASSERT_NE(card.Find("Calibration"), nullptr);
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(Overlap(engine::ui::RectTransform::Of(*parts[i])->CanvasRect(),
                                 engine::ui::RectTransform::Of(*parts[j])->CanvasRect()))
                << parts[i]->Name() << " and " << parts[j]->Name();
}

// The back key on the song player's page does what the header's back button does; a window open
// over the page takes the press first.
TEST_F(IntegratedScreens, TheBackKeyLeavesTheSongPlayerPageUnlessAWindowIsOpen) {
    struct Case {
        const char* name;
        bool window;
        const char* pageAfter;
    };
    for (const Case& c : {Case{"no window", false, "Game"}, Case{"settings open", true, "GamePlayerPage"}}) {
        SCOPED_TRACE(c.name);
        Launch("Game");
        SaveTake();
        OrgRecordManager& recorder = *OrgRecordManager::P;
        recorder.SetClip(*navaz::RecordClip::LocalInLoad(navaz::RecordClip::ListLocal().front()));
        recorder.Play("");
        Seconds(1.5);
        ASSERT_TRUE(Current("GamePlayerPage"));
        ASSERT_EQ(recorder.status, OrgRecordManager::Status::Playing);
        if (c.window) {
            navaz::SettingWindow::showDialog();
            Seconds(0.5);
        }
        app->Back();
        Seconds(0.8);
        EXPECT_TRUE(Current(c.pageAfter));
        EXPECT_EQ(Shown("Canvas/Windows/SettingWindow"), false);
        EXPECT_EQ(recorder.status == OrgRecordManager::Status::Playing, c.window);
    }
}

// The row of a take tells its length and its notes in Persian.
TEST_F(IntegratedScreens, TheSongsWindowDescribesATakeInPersian) {
    Launch("Game");
    SaveTake();
    navaz::SongsWindow::ShowSongs();
    Seconds(0.6);
    engine::Node& content = Node("Canvas/Windows/SongsWindow/Card/List/Viewport/Content");
    std::vector<std::string> details;
    for (int i = 0; i < content.ChildCount(); ++i)
        if (engine::Node* d = content.GetChild(i)->Find("Detail"); d && d->ActiveInHierarchy())
            details.push_back(d->GetComponent<engine::ui::Text>()->text);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0], engine::ui::UiContext::Shape("0:11  ·  18 نت"));
    for (char ch : details[0])
        EXPECT_FALSE((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) << details[0];
}

// Held keys keep their computer-key letters readable: on a pressed black key the letter stands
// out of the saffron plate lit under it, as it does on a pressed white key.
TEST_F(IntegratedScreens, AHeldKeyKeepsItsLetterReadable) {
    Launch("Game", 200);
    struct Case {
        char key;
        const char* kind;
    };
    for (const Case& c : {Case{'2', "black"}, Case{'q', "white"}}) {
        SCOPED_TRACE(c.kind);
        app->Key(static_cast<engine::KeyCode>(c.key), true);
        Seconds(0.3);
        engine::Node* letter = nullptr;
        for (int i = 0; i < Node("Canvas/Pages/Game/KeyLabels").ChildCount(); ++i) {
            engine::Node* n = Node("Canvas/Pages/Game/KeyLabels").GetChild(i);
            auto* t = n->GetComponent<engine::ui::Text>();
            if (n->ActiveInHierarchy() && n->Name().rfind("Letter ", 0) == 0 && t &&
                t->text == navaz::KeyLabels::KeyLetter(c.key))
                letter = n;
        }
        ASSERT_NE(letter, nullptr);
        const engine::Vector2 at = engine::ui::RectTransform::Of(*letter)->CanvasRect().Center();
        const platform::Picture* frame = app->Render();
        ASSERT_NE(frame, nullptr);
        // The glyph's middle against the plate around it: a readable letter differs from it.
        int lo = 255 * 3, hi = 0;
        for (int y = int(720 - at.y) - 5; y <= int(720 - at.y) + 5; ++y)
            for (int x = int(at.x) - 5; x <= int(at.x) + 5; ++x) {
                const auto p = frame->At(x, y);
                lo = std::min(lo, p.r + p.g + p.b);
                hi = std::max(hi, p.r + p.g + p.b);
            }
        EXPECT_GT(hi - lo, 120) << "the letter is lost on the plate";
        app->Key(static_cast<engine::KeyCode>(c.key), false);
        Seconds(0.5);
    }
}

} // namespace
