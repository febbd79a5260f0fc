/*
 * Feeds short scripts to the input script parser and checks the timed platform events that come
 * out, or the error that comes instead. A good script yields a list of entries in script order,
 * placed by seconds or by frame, and some actions yield two of them. Faulty scripts are parsed one
 * at a time, so each message can be checked together with its line number. The rounding from
 * seconds to frame numbers is checked by itself at the end.
 */
#include "app/InputScript.h"
#include "instrument/DesktopKeyRows.h"

#include <gtest/gtest.h>

namespace {

using navaz::InputScript;
using platform::PlatformEventType;

TEST(InputScript, ReadsEveryActionWithCanvasCoordinates) {
    const char* text = "# a comment line\n"
                       "\n"
                       "at 1.25 down finger=1 x=640 y=600\n"
                       "at 1.30 move finger=1 x=700 y=600   # trailing comment\n"
                       "at 1.5 up finger=1\n"
                       "frame 90 tap x=10 y=20\n"
                       "at 2 key a down\n"
                       "at 2.1 key a up\n"
                       "at 2.2 key return\n"
                       "at 3 back\n"
                       "at 3.5 text \"\u0633\u0644\u0627\u0645 \\\"hi\\\"\"\n"
                       "at 3.6 scroll x=900 y=300 dy=-120\n"
                       "at 4 focus off\n"
                       "at 4 pause on\n"
                       "at 5 quit\n";
    auto script = InputScript::Parse(text);
    ASSERT_TRUE(script) << script.Error().message;
    const auto& e = script->Entries();
    // Thirteen action lines give sixteen entries, because the tap, the key without a direction and
    // the back action give two each. The checks below index up to 15, so a wrong count has to end
    // the test here.
    ASSERT_EQ(e.size(), 16u);
    EXPECT_EQ(e[0].event.type, PlatformEventType::PointerDown);
    EXPECT_EQ(e[0].event.fingerId, 1);
    // The script's y counts down from the top of a canvas 720 high: 720 - 600 = 120. The scroll
    // further down goes the same way, 720 - 300 = 420, while its dy keeps its sign.
    EXPECT_EQ(e[0].event.position, engine::Vector2(640, 120)) << "y flips to the engine's bottom-left origin";
    EXPECT_DOUBLE_EQ(e[0].time, 1.25);
    EXPECT_EQ(e[2].event.type, PlatformEventType::PointerUp);
    EXPECT_EQ(e[2].event.position, engine::Vector2(700, 120)) << "up without x, y lifts where the finger is";
    EXPECT_EQ(e[3].frame, 90);
    EXPECT_EQ(e[4].event.type, PlatformEventType::PointerUp);
    EXPECT_EQ(e[4].laterFrames, 1) << "a tap lifts one frame later";
    EXPECT_EQ(e[5].event.key, static_cast<engine::KeyCode>('a'));
    EXPECT_EQ(e[6].event.type, PlatformEventType::KeyUp);
    EXPECT_EQ(e[7].event.key, engine::KeyCode::Return);
    EXPECT_EQ(e[8].laterFrames, 1) << "a key press is down, then up a frame later";
    EXPECT_EQ(e[9].event.key, engine::KeyCode::Escape);
    // The script text holds a backslash before each inner quote; the event carries the bare
    // quotes, and the Persian letters pass through unchanged.
    EXPECT_EQ(e[11].event.text, "\u0633\u0644\u0627\u0645 \"hi\"");
    EXPECT_EQ(e[12].event.type, PlatformEventType::Scroll);
    EXPECT_EQ(e[12].event.position, engine::Vector2(900, 420));
    EXPECT_EQ(e[12].event.delta, engine::Vector2(0, -120));
    EXPECT_FALSE(e[13].event.flag);
    EXPECT_TRUE(e[14].event.flag);
    EXPECT_EQ(e[15].event.type, PlatformEventType::Quit);
    // Quit at 5 seconds is the latest entry: at 40 frames a second that is frame 200, well past
    // the tap at frame 90 and its lift one frame later.
    EXPECT_EQ(script->LastFrame(1.0 / 40), 200);
}

TEST(InputScript, RefusesBadLinesNamingThem) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"at 1 jump", "line 1: unknown action 'jump'"},
        {"\nat x down x=1 y=1", "line 2: bad time 'x'"},
        {"at -1 down x=1 y=1", "line 1: bad time '-1'"},
        {"frame 0 tap x=1 y=1", "line 1: bad frame '0'"},
        {"at 1 down x=1", "line 1: y is wanted as well"},
        {"at 1 down x=2000 y=1", "line 1: 'x=2000' is outside 0..1280"},
        {"at 1 down x=abc y=1", "line 1: 'x=abc' is not a number"},
        {"at 1 down finger=1.5 x=1 y=1", "line 1: 'finger=1.5': finger wants a whole number"},
        {"at 1 tap x=1 y=2 z=3", "line 1: tap takes no 'z=3'"},
        {"at 1 tap x=1 y=2 twice", "line 1: tap takes no 'twice'"},
        {"at 1 tap x=1 x=2 y=2", "line 1: 'x=2' repeats x"},
        {"at 1 key nope", "line 1: unknown key 'nope'"},
        {"at 1 key a sideways", "line 1: key wants down, up or press, not 'sideways'"},
        {"at 1 key a down twice", "line 1: key takes no 'twice'"},
        {"at 1 key a finger=2", "line 1: key takes no 'finger=2'"},
        {"at 1 back now", "line 1: back takes no 'now'"},
        {"at 1 text \"open", "line 1: unclosed quote"},
        {"at 1 text bare", "line 1: text wants one quoted string"},
        {"at 1 focus maybe", "line 1: focus wants on or off, not 'maybe'"},
        {"at 1", "line 1: expected 'at SECONDS ACTION'"},
        {"when 1 tap x=1 y=1", "line 1: a line starts with 'at' or 'frame'"},
        {"at nan tap x=1 y=1", "line 1: bad time 'nan'"},
    };
    for (const Case& c : cases) {
        const auto script = InputScript::Parse(c.text);
        ASSERT_FALSE(script) << c.text;
        // Searching backwards from position 0 can only match at the start, so the message must
        // begin with the expected text but may go on after it.
        EXPECT_EQ(script.Error().message.rfind(c.error, 0), 0u)
            << c.text << " gave: " << script.Error().message;
    }
    const auto missing = InputScript::Load("/nonexistent/script.txt");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().message.find("cannot read"), std::string::npos);
}

// Every key the two desktop rows play can be pressed from a script, by its character;
// the punctuation also by name.
TEST(InputScript, ReachesEveryKeyOfTheDesktopRows) {
    for (const navaz::DesktopKeyRows::Binding& b : navaz::DesktopKeyRows::Bindings()) {
        const std::string name(1, static_cast<char>(b.key));
        for (const std::string how : {"down", "up", "press"}) {
            auto script = InputScript::Parse("at 1 key " + name + " " + how);
            ASSERT_TRUE(script) << name << " " << how << ": " << script.Error().message;
            EXPECT_EQ(script->Entries().front().event.key, b.key) << name;
        }
    }
    struct Named {
        const char* name;
        char key;
    };
    for (Named n : {Named{"comma", ','},
                    {"period", '.'},
                    {"slash", '/'},
                    {"semicolon", ';'},
                    {"leftbracket", '['},
                    {"rightbracket", ']'},
                    {"equals", '='}}) {
        auto script = InputScript::Parse(std::string("at 1 key ") + n.name);
        ASSERT_TRUE(script) << script.Error().message;
        EXPECT_EQ(script->Entries().front().event.key, static_cast<engine::KeyCode>(n.key)) << n.name;
    }
    // The equals sign also joins names to values, as in x=640, so a lone one must still be taken
    // as the key. Spelled-out press gives the same down and up pair as leaving the direction out.
    auto equals = InputScript::Parse("at 1 key = press");
    ASSERT_TRUE(equals) << equals.Error().message;
    ASSERT_EQ(equals->Entries().size(), 2u);
    EXPECT_EQ(equals->Entries()[1].event.type, PlatformEventType::KeyUp);
}

TEST(InputScript, TimesMapToTheFramesOfTheManualClock) {
    const double dt = 1.0 / 40;
    struct Case {
        double t;
        long frame;
    };
    // Frames count from 1 and a time rounds up to the frame that reaches it: 0.026 * 40 = 1.04
    // gives frame 2, while 0.05 * 40 = 2 stays on frame 2. Time 0 is lifted to frame 1.
    for (Case c : {Case{0, 1}, Case{0.025, 1}, Case{0.026, 2}, Case{0.05, 2}, Case{1.25, 50}, Case{2, 80}})
        EXPECT_EQ(navaz::FrameForTime(c.t, dt), c.frame) << c.t;
}

} // namespace
