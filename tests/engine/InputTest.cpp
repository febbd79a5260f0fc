/*
 * Feeds raw pointer, key and text events into the input model and checks what a frame sees of
 * them. Events gather between frames, and BeginFrame turns them into the state that the getters
 * then report. Presses, releases and text show up for one frame, while held keys and resting
 * fingers carry on until released. A press and release that arrive together are spread over two
 * frames.
 */
#include <gtest/gtest.h>

#include "engine/Input.h"

namespace {

using engine::TouchPhase;

TEST(InputModel, TouchPhasesFollowThePointerEvents) {
    engine::Input in;
    // The events are sent before BeginFrame; expected lists the finger and phase pairs visible
    // after it, in touch order.
    struct Frame {
        std::function<void(engine::Input&)> events;
        std::vector<std::pair<int, TouchPhase>> expected;
    };
    // All rows drive the same Input, so each starts from the fingers the row before left down and
    // the order matters.
    Frame frames[] = {
        {[](engine::Input& i) {
             i.PointerDown(1, {10, 10});
         },
         {{1, TouchPhase::Began}}},
        {[](engine::Input&) {}, {{1, TouchPhase::Stationary}}},
        {[](engine::Input& i) {
             i.PointerMove(1, {15, 12});
             i.PointerDown(2, {100, 50});
         },
         {{1, TouchPhase::Moved}, {2, TouchPhase::Began}}},
        {[](engine::Input& i) {
             // The finger also shifts from 15 to 16 here, but lifting it outranks the movement and
             // the phase is Ended.
             i.PointerUp(1, {16, 12});
             i.PointerCancel(2);
         },
         {{1, TouchPhase::Ended}, {2, TouchPhase::Canceled}}},
        {[](engine::Input&) {}, {}},
        // A tap quicker than a frame: Began now, Ended in the next frame.
        {[](engine::Input& i) {
             i.PointerDown(3, {5, 5});
             i.PointerUp(3, {5, 5});
         },
         {{3, TouchPhase::Began}}},
        {[](engine::Input&) {}, {{3, TouchPhase::Ended}}},
        {[](engine::Input&) {}, {}},
    };
    int n = 0;
    for (const Frame& f : frames) {
        f.events(in);
        in.BeginFrame();
        std::vector<std::pair<int, TouchPhase>> got;
        for (int i = 0; i < in.TouchCount(); ++i) {
            got.emplace_back(in.GetTouch(i).fingerId, in.GetTouch(i).phase);
            EXPECT_EQ(in.GetTouch(i).index, i);
        }
        EXPECT_EQ(got, f.expected) << "frame " << n;
        if (n == 2) {
            // The delta is measured against the previous frame: (15, 12) - (10, 10) = (5, 2).
            EXPECT_EQ(in.GetTouch(0).deltaPosition, (engine::Vector2{5, 2}));
            EXPECT_EQ(in.GetTouch(0).position, (engine::Vector2{15, 12}));
        }
        ++n;
    }
    // No touches are left by now; an index past the end yields a touch with finger id -1.
    EXPECT_EQ(in.GetTouch(5).fingerId, -1);
}

TEST(InputModel, KeysAndTextLastOneFrame) {
    engine::Input in;
    in.KeyDown(engine::KeyCode::Escape);
    // Text outside ASCII takes several bytes per letter and has to come back unaltered.
    in.AddText("سلام");
    in.BeginFrame();
    EXPECT_TRUE(in.BackKeyDown());
    EXPECT_TRUE(in.GetKey(engine::KeyCode::Escape));
    EXPECT_EQ(in.InputString(), "سلام");
    // A frame without new events ends the press and empties the text, but the key counts as held
    // until KeyUp.
    in.BeginFrame();
    EXPECT_FALSE(in.BackKeyDown());
    EXPECT_TRUE(in.GetKey(engine::KeyCode::Escape));
    EXPECT_EQ(in.InputString(), "");
    in.KeyUp(engine::KeyCode::Escape);
    in.BeginFrame();
    EXPECT_TRUE(in.GetKeyUp(engine::KeyCode::Escape));
    EXPECT_FALSE(in.GetKey(engine::KeyCode::Escape));

    // Pressed and released between two frames: down, then up.
    in.KeyDown(engine::KeyCode::Space);
    // The release is held over to the second BeginFrame; reported together with the press, the key
    // would never be seen going down on its own.
    in.KeyUp(engine::KeyCode::Space);
    in.BeginFrame();
    EXPECT_TRUE(in.GetKeyDown(engine::KeyCode::Space));
    in.BeginFrame();
    EXPECT_TRUE(in.GetKeyUp(engine::KeyCode::Space));
    EXPECT_FALSE(in.GetKey(engine::KeyCode::Space));
}

TEST(InputModel, PointerOverUiAsksTheInstalledQuery) {
    engine::Input in;
    EXPECT_FALSE(in.IsPointerOverUi(0)) << "no UI, nothing is over it";
    // The input model knows nothing of the UI itself and passes the finger id to this callback, so
    // only finger 7 counts as over it.
    in.SetPointerOverUiQuery([](int finger) { return finger == 7; });
    EXPECT_TRUE(in.IsPointerOverUi(7));
    EXPECT_FALSE(in.IsPointerOverUi(1));
}

} // namespace
