// Keys, their registry, press and release, tilt, scroll and the shake wave.
#include "KeyboardRig.h"

#include "engine/Animator.h"
#include "engine/MeshRenderer.h"
#include "platform/audio/SoundPool.h"

namespace navaz::testing {
namespace {

TEST(KeyboardKeys, EveryKeyRegistersUnderItsKeyboardWideIdAndSongNumber) {
    KeyboardRig rig;
    rig.Step();
    OrgManager& m = *rig.manager;
    ASSERT_EQ(m.keys.size(), 61u);
    // Octave 3, position 5 (E4).
    EXPECT_EQ(m.IdToOrgKey(29)->midiNumber, 23);
    EXPECT_EQ(m.MidiIdToOrgKey(19), m.IdToOrgKey(25)); // middle C
    EXPECT_EQ(m.MidiIdToOrgKey(-5), m.IdToOrgKey(1));
    for (int missing : {0, 62, -100})
        EXPECT_EQ(m.IdToOrgKey(missing), nullptr) << missing;
    EXPECT_EQ(m.MidiIdToOrgKey(56), nullptr);
    for (int id = 1; id <= 61; ++id)
        ASSERT_EQ(m.IdToOrgKey(id)->keyId, id);
}

TEST(KeyboardKeys, PressingADownKeyChangesNothingAndReleaseAlwaysReports) {
    KeyboardRig rig;
    ASSERT_TRUE(rig.WaitReady());
    OrgKey& k = rig.Key(25);
    k.C_TouchDown(0, true);
    const int stream = k.keyAudio->streamId;
    const int file = rig.manager->currentProfile->keys[24]._soundPoolAudioFileId;
    EXPECT_GT(stream, 0) << "file " << file << " loaded " << rig.manager->soundPool->IsLoaded(file) << " "
                         << rig.manager->soundPool->LoadError(file);
    k.C_TouchDown(1, true);           // a second finger
    k.RecorderPressStatusEvent(true); // the song player
    EXPECT_EQ(k.keyAudio->streamId, stream);
    EXPECT_EQ(k.lastIdTouch, 0);
    k.C_TouchOutSide(false);
    k.C_TouchOutSide(false); // already up: told again
    EXPECT_EQ(rig.recorder.events, (std::vector<std::string>{"down 19 touch", "up 19", "up 19"}));
}

TEST(KeyboardKeys, PressTiltsAtOnceAndTheSpringBringsItBackThenTheKeySleeps) {
    KeyboardRig rig;
    ASSERT_TRUE(rig.WaitReady());
    OrgKey& k = rig.Key(30);
    engine::Node* mesh = k.GetNode().Find("spin/mesh");
    k.C_TouchDown(0, true);
    EXPECT_EQ(k.angle, 6.f);
    EXPECT_EQ(mesh->GetComponent<engine::MeshRenderer>()->material.name, "WhiteKeyDown");
    EXPECT_NEAR(k.spin->EulerAngles().z, 6.f, 1e-3);
    k.C_TouchOutSide(false);
    EXPECT_EQ(k.target, 0.f);
    EXPECT_EQ(mesh->GetComponent<engine::MeshRenderer>()->material.name, "WhiteKeyUp");
    rig.Step();
    EXPECT_GT(k.angle, 0.f);
    EXPECT_LT(k.angle, 6.f);
    ASSERT_TRUE(rig.WaitFor([&] { return !k.Enabled(); }, 200));
    EXPECT_EQ(k.angle, 0.f);
    EXPECT_EQ(k.buffer, 0.f);
    EXPECT_TRUE(rig.Key(31).type == OrgKey::Type::Black);
}

TEST(KeyboardKeys, ScrollEndsSitHalfAScreenOutsideTheMarkers) {
    KeyboardRig rig;
    rig.Step();
    OrgManager& m = *rig.manager;
    const float w = m.GetCameraScreenWidthSize();
    EXPECT_GT(w, 0.f);
    // The ends of the scroll show the ends of the keyboard: the front corner of the first
    // key at the left edge of the view, that of the last key at the right edge.
    const float width = m.cameraKeyboard->PixelRect().width;
    const float front = -KeyboardScene::WhiteLength, top = KeyboardScene::WhiteHeight / 2;
    m.SetKeyboardPos(0);
    EXPECT_NEAR(m.cameraKeyboardTransform->Position().z, m.startKeyboardPoint->Position().z - w / 2, 1e-4);
    const float first = m.cameraKeyboard->WorldToScreenPoint({front, top, 0}).x;
    EXPECT_GT(first, -1.f);
    EXPECT_LT(first, 0.05f * width);
    m.SetKeyboardPos(1);
    EXPECT_NEAR(m.cameraKeyboardTransform->Position().z, m.endKeyboardPoint->Position().z + w / 2, 1e-4);
    const float lastZ = KeyboardScene::KeyZ(KeyboardRange::KeyCount) - KeyboardScene::WhiteWidth;
    const float last = m.cameraKeyboard->WorldToScreenPoint({front, top, lastZ}).x;
    EXPECT_LT(last, width + 1.f);
    EXPECT_GT(last, 0.95f * width);
}

TEST(KeyboardKeys, ShakeWaveRunsOverTheKeysByWorldZInTwoHundredthsEach) {
    KeyboardRig rig;
    rig.Step();
    rig.manager->ShakeKeyborad();
    auto shaking = [&](int id) {
        return rig.Key(id).GetNode().GetComponent<engine::Animator>()->IsInState("Shake");
    };
    rig.Step();
    // Keys lie along -z, so the lowest world z is the top key.
    EXPECT_TRUE(shaking(61));
    EXPECT_FALSE(shaking(1));
    int frames = 1;
    while (!shaking(1) && frames < 200) {
        rig.Step();
        ++frames;
    }
    // 61 keys at 0.02 s each: the last starts 1.2 s in, frame 49 of 1/40 s.
    EXPECT_NEAR(frames, 49, 1);
}

} // namespace
} // namespace navaz::testing
