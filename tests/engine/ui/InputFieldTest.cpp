/*
 * Drives a text input field through simulated taps, typed text and key presses, and checks the
 * stored text, caret, focus, placeholder and events. The fixture builds a field in the centre and
 * a button in a corner that serves as somewhere else to press. Input is queued in the world and
 * takes effect when a frame runs, so the helpers pair the two. The filter test skips the queue and
 * calls Insert directly.
 */
#include "engine/ui/InputField.h"

#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"

namespace {

using engine::Color;
using engine::KeyCode;
using namespace engine::ui;

class InputFieldTest : public UiFixture {
  protected:
    // The listeners are attached after building, so the two vectors record only what the tests
    // cause.
    void SetUp() override {
        // Marks display text so the test sees that the field shows the shaped form.
        UiContext::SetShaper([](std::string_view raw) { return "<" + std::string(raw) + ">"; });
        Build([&](engine::Node& canvas) {
            field = &CreateInputField(canvas, "Name", "placeholder", 20, Color(1, 1, 1), Color(0, 0, 0));
            RectOf(field->GetNode()).Place({.5f, .5f}, {300, 50});
            other = &CreateButton(canvas, "Other", "", Color(0, 0, 0), Color::White());
            RectOf(other->GetNode()).Place({0, 0}, {100, 50}, {10, 10});
        });
        field->onValueChanged.AddListener([this](const std::string& t) { changes.push_back(t); });
        field->onEndEdit.AddListener([this](const std::string& t) { ended.push_back(t); });
    }
    // The shaper is global; left in place, it would put the marks into the text of later tests.
    void TearDown() override { UiContext::SetShaper(nullptr); }
    void Type(std::string_view utf8) {
        world.GetInput().AddText(utf8);
        Frame();
    }
    // Runs one frame with the key down and one with it up, so pressing the same key again counts
    // as a new press.
    void Press(KeyCode key) {
        world.GetInput().KeyDown(key);
        Frame();
        world.GetInput().KeyUp(key);
        Frame();
    }

    InputField* field = nullptr;
    Button* other = nullptr;
    std::vector<std::string> changes, ended;
};

TEST_F(InputFieldTest, PersianTypingAndBackspaceByCodePoint) {
    Type("ignored");
    EXPECT_EQ(field->GetText(), "") << "typing before the field is focused goes nowhere";
    Tap({640, 360});
    ASSERT_TRUE(field->IsFocused());
    EXPECT_FALSE(field->placeholder->Enabled());

    Type("\u0633\u0644\u0627\u0645"); // سلام, two bytes a letter
    Type(" 12");
    EXPECT_EQ(field->GetText(), "\u0633\u0644\u0627\u0645 12");
    EXPECT_EQ(field->textComponent->text, "<\u0633\u0644\u0627\u0645 12>");
    // The caret counts code points: four letters, a space and two digits make 7, although the text
    // takes 11 bytes.
    EXPECT_EQ(field->CaretPosition(), 7);

    Press(KeyCode::Backspace);
    Press(KeyCode::Backspace);
    Press(KeyCode::Backspace);
    Press(KeyCode::Backspace);
    EXPECT_EQ(field->GetText(), "\u0633\u0644\u0627") << "whole letters go, never half a letter";

    // Caret moves by letters; typing lands at the caret; Delete takes the letter after it.
    Press(KeyCode::Home);
    Type("\u06A9");
    EXPECT_EQ(field->GetText(), "\u06A9\u0633\u0644\u0627");
    // The caret stood at 1 after the typed letter and moves to 2, so Delete removes the third
    // letter.
    Press(KeyCode::RightArrow);
    Press(KeyCode::Delete);
    EXPECT_EQ(field->GetText(), "\u06A9\u0633\u0627");
    Press(KeyCode::End);
    Type("\U0001F3B9"); // four-byte code point
    Press(KeyCode::Backspace);
    EXPECT_EQ(field->GetText(), "\u06A9\u0633\u0627");

    // Return ends the edit and reports the final text once, in its raw form without the shaper's
    // marks.
    Press(KeyCode::Return);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, std::vector<std::string>{"\u06A9\u0633\u0627"});
    EXPECT_EQ(changes.back(), "\u06A9\u0633\u0627");
}

TEST_F(InputFieldTest, LimitAndContentTypeFilterWhatIsTyped) {
    struct Case {
        InputField::ContentType type;
        int limit;
        std::string typed;
        std::string kept;
    };
    // A limit of 0 means no limit. Control characters are dropped, a minus counts only at the
    // front, a second decimal point is skipped, and Persian digits and letters pass like Latin
    // ones.
    const Case cases[] = {
        {InputField::ContentType::Standard, 3, "\u0646\u0648\u0627\u0632", "\u0646\u0648\u0627"},
        {InputField::ContentType::Standard, 0, "a\nb\tc\x01", "abc"},
        {InputField::ContentType::IntegerNumber, 0, "-1a2\u06F3-", "-12\u06F3"},
        {InputField::ContentType::DecimalNumber, 0, "1.5.2", "1.52"},
        {InputField::ContentType::Alphanumeric, 0, "ab-\u0646 1!", "ab\u06461"},
        {InputField::ContentType::Standard, 0, std::string("ok\xC3", 3), "ok"}, // broken byte dropped
    };
    for (const Case& c : cases) {
        // Clears the previous case's text without raising the change event, before the new type
        // and limit apply.
        field->SetText("", false);
        field->contentType = c.type;
        field->characterLimit = c.limit;
        field->ActivateInputField();
        field->Insert(c.typed);
        EXPECT_EQ(field->GetText(), c.kept) << c.typed;
        field->DeactivateInputField();
    }
}

TEST_F(InputFieldTest, PressingElsewhereEndsTheEdit) {
    Tap({640, 360});
    Type("x");
    // The centre of the other button, which lies at (10, 10) and is 100 by 50.
    Tap({60, 35});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, std::vector<std::string>{"x"});
    EXPECT_FALSE(field->placeholder->Enabled()) << "text present";
    // The field is no longer focused and now empty, so the placeholder returns at once, without a
    // frame in between.
    field->SetText("");
    EXPECT_TRUE(field->placeholder->Enabled());
}

} // namespace
