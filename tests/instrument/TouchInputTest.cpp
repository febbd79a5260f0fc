// Touches scripted through engine::Input, as the front end reports them, reaching keys
// through the camera ray and the key layer.
#include "KeyboardRig.h"

#include "engine/Input.h"
#include "instrument/DesktopKeyRows.h"
#include "instrument/KeyboardTouchManager.h"
#include "platform/PlatformEvent.h"
#include "platform/audio/SoundPool.h"

#include <functional>

namespace navaz::testing {
namespace {

class TouchInputTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(rig.WaitReady()); }
    bool IsDown(int id) { return rig.Key(id).isDown; }
    KeyboardRig rig;
};

TEST(TouchInput, TouchIsOffUntilTheSoundSetHasLoaded) {
    KeyboardRig fresh;
    fresh.Step(); // keys register; the first sample is still decoding
    ASSERT_FALSE(fresh.manager->KeyboardReady());
    fresh.Down(1, 25);
    fresh.Step();
    EXPECT_FALSE(fresh.Key(25).isDown);
    ASSERT_TRUE(fresh.WaitReady());
    fresh.Step(); // the finger, still on the key, now plays it
    EXPECT_TRUE(fresh.Key(25).isDown);
}

TEST_F(TouchInputTest, TwoFingersInOneFramePressBothWithTheirTouchIndex) {
    rig.Down(7, 25);
    rig.Down(9, 28); // D#4, a black key
    rig.Step();
    EXPECT_TRUE(IsDown(25));
    EXPECT_TRUE(IsDown(28));
    EXPECT_EQ(rig.Key(25).lastIdTouch, 0);
    EXPECT_EQ(rig.Key(28).lastIdTouch, 1);
}

TEST_F(TouchInputTest, SlidePressesTheNewKeyAtOnceAndTheOldOneLetsGoAFrameOrTwoLater) {
    rig.Down(1, 25);
    rig.Step();
    rig.Move(1, 27);
    rig.Step();
    EXPECT_TRUE(IsDown(27));
    int frames = 0;
    while (IsDown(25) && frames < 5) {
        rig.Step();
        ++frames;
    }
    EXPECT_GE(frames, 0);
    EXPECT_LE(frames, 2);
    EXPECT_FALSE(IsDown(25));
    EXPECT_TRUE(IsDown(27));
    // A fast slide over several keys touches only the key under the finger each frame.
    rig.Move(1, 32);
    rig.Step();
    EXPECT_TRUE(IsDown(32));
    EXPECT_FALSE(IsDown(29));
    EXPECT_FALSE(IsDown(30));
}

TEST_F(TouchInputTest, ARestingFingerHoldsTheKeyAndLiftingItReleasesAtOnce) {
    rig.Down(1, 37);
    rig.Step(120); // three seconds of Stationary frames
    EXPECT_TRUE(IsDown(37));
    rig.Up(1, 37);
    rig.Step();
    EXPECT_FALSE(IsDown(37));
}

// Ways a finger leaves a key without an Ended phase on it: the key releases itself.
TEST_F(TouchInputTest, KeysLeftWithoutAnEndOnThemReleaseThemselves) {
    struct Case {
        const char* name;
        std::function<void(KeyboardRig&)> leave;
    };
    const std::vector<Case> cases = {
        {"lifted outside the keyboard",
         [](KeyboardRig& r) {
             r.In().PointerUp(1, {640, 700});
         }},
        {"lifted over the interface",
         [](KeyboardRig& r) {
             r.In().SetPointerOverUiQuery([](int) { return true; });
             r.Up(1, 25);
         }},
        {"cancelled", [](KeyboardRig& r) { r.In().PointerCancel(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardRig& r = rig;
        r.In().SetPointerOverUiQuery(nullptr);
        r.Down(1, 25);
        r.Step();
        ASSERT_TRUE(r.Key(25).isDown);
        c.leave(r);
        r.Step();
        int frames = 1;
        while (r.Key(25).isDown && frames < 5) {
            r.Step();
            ++frames;
        }
        EXPECT_FALSE(r.Key(25).isDown);
        EXPECT_LE(frames, 2);
    }
}

TEST_F(TouchInputTest, ATouchBegunOverTheInterfacePressesOnlyOnceItSlidesOnToAKey) {
    const engine::Vector2 overUi = rig.ScreenPoint(25) + engine::Vector2{0, 0};
    bool onUi = true;
    rig.In().SetPointerOverUiQuery([&](int) { return onUi; });
    rig.In().PointerDown(1, overUi);
    rig.Step();
    EXPECT_FALSE(IsDown(25));
    onUi = false; // the finger has left the element
    rig.Move(1, 26);
    rig.Step();
    EXPECT_TRUE(IsDown(26));
}

// Two holders on one key, of every kind and in every order: one strike, one press and one
// release for the recorder, and the key lets go only with the last holder.
TEST_F(TouchInputTest, AKeyHeldTwiceStrikesOnceAndLetsGoWithItsLastHolder) {
    const int keyId = DesktopKeyRows::BaseKeyId(*rig.manager, *rig.manager->cameraKeyboard); // 'z'
    const std::string midi = std::to_string(KeyboardRange::MidiNumber(keyId));
    struct Kind {
        const char* name;
        std::function<void(KeyboardRig&, int)> press, lift;
    };
    const auto z = static_cast<engine::KeyCode>('z');
    const std::vector<Kind> kinds = {
        {"finger", [](KeyboardRig& r, int id) { r.Down(1, id); },
         [](KeyboardRig& r, int id) { r.Up(1, id); }},
        {"second finger", [](KeyboardRig& r, int id) { r.Down(2, id); },
         [](KeyboardRig& r, int id) { r.Up(2, id); }},
        {"mouse", [](KeyboardRig& r, int id) { r.Down(platform::MouseFingerId, id); },
         [](KeyboardRig& r, int id) { r.Up(platform::MouseFingerId, id); }},
        {"computer key", [z](KeyboardRig& r, int) { r.In().KeyDown(z); },
         [z](KeyboardRig& r, int) { r.In().KeyUp(z); }},
        {"MIDI", [](KeyboardRig& r, int id) { r.Key(id).MidiDown(1); },
         [](KeyboardRig& r, int id) { r.Key(id).MidiUp(); }},
    };
    for (size_t a = 0; a < kinds.size(); ++a)
        for (size_t b = 0; b < kinds.size(); ++b) {
            // The second finger only ever joins the first.
            if (a == b || ((a == 1 || b == 1) && !(a == 0 && b == 1))) continue;
            for (bool firstLiftsFirst : {true, false}) {
                SCOPED_TRACE(std::string(kinds[a].name) + " then " + kinds[b].name + ", " +
                             (firstLiftsFirst ? "first" : "second") + " lifts first");
                rig.Step(60); // the previous case's note has died away
                rig.recorder.events.clear();
                const int strikesBefore = rig.Count(platform::AudioEventType::StreamStarted);
                kinds[a].press(rig, keyId);
                rig.Step();
                kinds[b].press(rig, keyId);
                rig.Step(4);
                const Kind& first = firstLiftsFirst ? kinds[a] : kinds[b];
                const Kind& second = firstLiftsFirst ? kinds[b] : kinds[a];
                first.lift(rig, keyId);
                rig.Step(6);
                EXPECT_TRUE(IsDown(keyId));
                second.lift(rig, keyId);
                rig.Step(3);
                EXPECT_FALSE(IsDown(keyId));
                EXPECT_EQ(rig.Count(platform::AudioEventType::StreamStarted) - strikesBefore, 1);
                EXPECT_EQ(rig.recorder.events,
                          (std::vector<std::string>{"down " + midi + " touch", "up " + midi}));
            }
        }
}

// Released and pressed again while its note still sounds, the key strikes anew.
TEST_F(TouchInputTest, AKeyPressedAgainWhileItFadesRestartsItsNote) {
    rig.Down(1, 25);
    rig.Step();
    const int firstStream = rig.Key(25).keyAudio->streamId;
    ASSERT_GT(firstStream, 0);
    rig.Up(1, 25);
    rig.Step(4);
    ASSERT_TRUE(rig.Key(25).keyAudio->isPlaying); // still fading
    rig.Down(2, 25);
    rig.Step();
    EXPECT_NE(rig.Key(25).keyAudio->streamId, firstStream);
    EXPECT_EQ(rig.recorder.events, (std::vector<std::string>{"down 19 touch", "up 19", "down 19 touch"}));
}

TEST_F(TouchInputTest, ASongHeldKeyIgnoresMissingTouchesButAFingerLiftedOnItReleasesIt) {
    OrgKey& k = rig.Key(40);
    k.RecorderPressStatusEvent(true);
    rig.Step(20);
    EXPECT_TRUE(k.isDown);
    rig.Down(1, 40);
    rig.Step();
    rig.Up(1, 40);
    rig.Step();
    EXPECT_FALSE(k.isDown);
    // The song player letting go of a key a finger holds: the finger presses it again.
    OrgKey& held = rig.Key(42);
    rig.Down(3, 42);
    rig.Step();
    held.RecorderPressStatusEvent(false);
    EXPECT_FALSE(held.isDown);
    rig.Step();
    EXPECT_TRUE(held.isDown);
}

// Two rows of the computer keyboard enter as touches aimed at the visible keys.
TEST_F(TouchInputTest, DesktopRowsPlayChordsFromTheLeftmostVisibleC) {
    const int base = DesktopKeyRows::BaseKeyId(*rig.manager, *rig.manager->cameraKeyboard);
    EXPECT_EQ(base, KeyboardScene::StartViewKeyId);
    for (char c : {'z', 'c', 'b'})
        rig.In().KeyDown(static_cast<engine::KeyCode>(c)); // C E G
    rig.In().KeyDown(static_cast<engine::KeyCode>('q'));   // C an octave up
    rig.Step();
    for (int id : {base, base + 4, base + 7, base + 12})
        EXPECT_TRUE(IsDown(id)) << id;
    EXPECT_EQ(rig.recorder.events.front(),
              "down " + std::to_string(KeyboardRange::MidiNumber(base)) + " touch");
    rig.Step(10);
    EXPECT_TRUE(IsDown(base + 4)); // held keys stay down
    rig.In().KeyUp(static_cast<engine::KeyCode>('c'));
    rig.Step();
    EXPECT_FALSE(IsDown(base + 4));
    EXPECT_TRUE(IsDown(base));

    // While the app is not listening (a text field in front), held keys end and none start.
    bool listening = false;
    rig.manager->GetNode().GetComponent<KeyboardTouchManager>()->desktopKeysListening = [&] {
        return listening;
    };
    rig.Step(2);
    EXPECT_FALSE(IsDown(base));
    rig.In().KeyDown(static_cast<engine::KeyCode>('x'));
    rig.Step();
    EXPECT_FALSE(IsDown(base + 2));
    listening = true;

    // Scrolled to the top: the lower row starts on the highest C in view.
    rig.manager->SetKeyboardPos(1);
    rig.Step();
    EXPECT_EQ(DesktopKeyRows::BaseKeyId(*rig.manager, *rig.manager->cameraKeyboard), 37);
}

} // namespace
} // namespace navaz::testing
