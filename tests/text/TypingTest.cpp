// Persian typing in the headless app's text-entry window: what the script's `text` and
// `key` actions leave in the field, and where the caret stands in right-to-left text.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/HeadlessApp.h"
#include "app/InputScript.h"
#include "engine/Node.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "platform/Utf8.h"
#include "screens/InputTextWindow.h"

#include "common/TempDir.h"

namespace {

struct Typing : ::testing::Test {
    TempDir dir;
    std::unique_ptr<navaz::HeadlessApp> app;
    engine::ui::InputField* field = nullptr;

    void SetUp() override {
        navaz::AppSettings s;
        s.dataDir = dir.path / "data";
        s.cacheDir = dir.path / "cache";
        s.startScene = "App";
        s.headless = true;
        app = std::make_unique<navaz::HeadlessApp>(s);
        ASSERT_TRUE(app->Ready());
        app->Step(90);
        navaz::InputTextWindow::showDialog("لطفا نام کاربری خود را وارد نمایید.", "",
                                           [](const std::string&) {});
        app->Step(12);
        ASSERT_NE(navaz::InputTextWindow::instance, nullptr);
        field = navaz::InputTextWindow::instance->inputName;
        ASSERT_NE(field, nullptr);
        app->Tap(engine::ui::RectOf(field->GetNode()).CanvasRect().Center());
        ASSERT_TRUE(field->IsFocused());
    }

    // One script line, delivered as the command-line runner delivers it.
    void Script(const std::string& line) {
        auto script = navaz::InputScript::Parse("frame 1 " + line + "\n");
        ASSERT_TRUE(script) << script.Error().message;
        for (const navaz::ScriptEntry& e : script->Entries()) {
            app->Send(e.event);
            app->Step();
        }
        app->Step();
    }

    float CaretX() const { return engine::ui::RectOf(field->caret->GetNode()).CanvasRect().Center().x; }
    // The right end of the field's text; it is right-aligned.
    float TextRight() const {
        return engine::ui::RectOf(field->textComponent->GetNode()).CanvasRect().XMax();
    }
    float Width(std::u32string_view display) const {
        return engine::ui::UiContext::Metrics().Width(platform::EncodeUtf8(display),
                                                      field->textComponent->fontSize);
    }
};

TEST_F(Typing, ScriptTypesPersianAndBackspaceTakesOneCodePoint) {
    struct Step {
        std::string line;
        std::string text;
        int caret;
    };
    const Step steps[] = {
        {"text \"سلام\"", "سلام", 4},
        {"key backspace", "سلا", 3},
        {"key backspace", "سل", 2},
        {"text \"ام\"", "سلام", 4},
        {"text \" می\u200c\"", "سلام می\u200c", 8},
        {"key backspace", "سلام می", 7}, // the non-joiner is a code point of its own
        {"text \"\u200cخواهید\"", "سلام می\u200cخواهید", 14},
        {"key home", "سلام می\u200cخواهید", 0},
        {"key left", "سلام می\u200cخواهید", 1}, // in a right-to-left line left goes onwards
        {"key right", "سلام می\u200cخواهید", 0},
        {"key delete", "لام می\u200cخواهید", 0},
        {"text \"س\"", "سلام می\u200cخواهید", 1},
        {"key end", "سلام می\u200cخواهید", 14},
        {"text \" ۱۴\"", "سلام می\u200cخواهید ۱۴", 17},
    };
    for (const Step& s : steps) {
        Script(s.line);
        EXPECT_EQ(field->GetText(), s.text) << s.line;
        EXPECT_EQ(field->CaretPosition(), s.caret) << s.line;
        EXPECT_EQ(field->textComponent->text, engine::ui::UiContext::Shape(s.text))
            << "shown shaped after " << s.line;
    }
    // For a look: the field with the typed line, the caret between the two digits.
    Script("key right");
    EXPECT_EQ(field->CaretPosition(), 16);
    EXPECT_TRUE(app->Screenshot(std::filesystem::path(NAVAZ_BUILD_DIR) / "persian-typing.png"));
}

// Where the caret stands, measured from the right end of the text with the fonts' own
// widths of the shaped glyphs.
TEST_F(Typing, CaretStandsAtTheGlyphEdgeInRightToLeftText) {
    struct Case {
        const char* what;
        std::string typed;
        int caret;
        std::u32string rightOfCaret; // display glyphs between the caret and the text's right end
    };
    const Case cases[] = {
        {"end of a persian word: its left end", "سلام", 4, U"\uFEE1\uFEFC\uFEB3"},
        {"start: the right end", "سلام", 0, U""},
        {"after the first letter, in its joined form", "سلام", 1, U"\uFEB3"},
        {"after the non-joiner", "می\u200cدهم", 3, U"\uFBFD\uFEE3"},
        {"after the number ending a sentence: next to its last digit", "سطح 12", 6, U" \uFEA2\uFEC4\uFEB3"},
        {"inside the number", "سطح 12", 5, U"2 \uFEA2\uFEC4\uFEB3"},
        {"inside a latin name", "نام Navaz", 6, U"vaz \uFEE1\uFE8E\uFEE7"},
    };
    for (const Case& c : cases) {
        field->SetText(c.typed, false);
        field->SetCaretPosition(c.caret);
        app->Step();
        EXPECT_NEAR(CaretX(), TextRight() - Width(c.rightOfCaret), 1.5) << c.what;
    }

    // Between the lam and the alef of their ligature the caret stands inside the ligature.
    field->SetText("سلام", false);
    field->SetCaretPosition(2);
    app->Step();
    EXPECT_LT(CaretX(), TextRight() - Width(U"\uFEB3") - 3);
    EXPECT_GT(CaretX(), TextRight() - Width(U"\uFEFC\uFEB3") + 3);

    // A line that starts in Latin reads left to right, and so do its arrows.
    field->SetText("Navaz 2", false);
    Script("key left");
    EXPECT_EQ(field->CaretPosition(), 6);
    EXPECT_NEAR(CaretX(), TextRight() - Width(U"2"), 1.5);
}

// A line longer than the field slides under its edge: the caret stays inside the box and
// nothing is painted beside the field.
TEST_F(Typing, LongLineStaysInsideTheField) {
    const engine::Rect box = engine::ui::RectOf(*field->textComponent->GetNode().Parent()).CanvasRect();
    const engine::Rect fieldRect = engine::ui::RectOf(field->GetNode()).CanvasRect();
    // The band of the card left of the field, at the text's height.
    auto inkBeside = [&] {
        const platform::Picture* s = app->Render();
        long sum = 0;
        for (int y = int(box.y); y < int(box.YMax()); ++y)
            for (int x = int(fieldRect.x) - 60; x < int(fieldRect.x) - 2; ++x) {
                const platform::Picture::Rgba c = s->AtFromBottom(x, y);
                sum += c.r + c.g + c.b;
            }
        return sum;
    };
    const long before = inkBeside();
    // clang-format measures the Persian line in bytes and never settles on one layout.
    // clang-format off
    Script("text \"این یک متن بسیار طولانی است که از اندازه خانه بیرون می‌زند و باید تا آخر دیده شود\"");
    // clang-format on
    EXPECT_GT(field->textComponent->PreferredWidth(), box.width)
        << "the fixture's line is longer than the box";
    EXPECT_GE(CaretX(), box.x);
    EXPECT_LE(CaretX(), box.XMax());
    EXPECT_EQ(inkBeside(), before) << "text painted outside the field";
    Script("key home");
    EXPECT_NEAR(CaretX(), box.XMax(), 3) << "the start of the line at the box's right edge";
    field->DeactivateInputField();
    app->Step();
    EXPECT_EQ(inkBeside(), before);
}

} // namespace
