// Rhythm, chord and pad players and the intro music on real audio voices through the mixer,
// with the keyboard's pitch controls and stop, on the App scene's keyboard assembly.
#include "../instrument/KeyboardRig.h"

#include "accompaniment/IntroGameMusic.h"
#include "accompaniment/OrgAcordSystem.h"
#include "accompaniment/OrgPadSystem.h"
#include "accompaniment/OrgRitmSystem.h"
#include "instrument/OrgPanelLink.h"
#include "persistence/AcordData.h"
#include "persistence/PadData.h"
#include "persistence/RitmData.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioVoice.h"

namespace navaz::testing {
namespace {

class PanelTape : public OrgPanelLink {
public:
    std::string pitchText;
    bool stopInteractable = true;
    int profilesOpened = 0;
    void SetPitchText(const std::string& t) override { pitchText = t; }
    void SetStopButtonInteractable(bool b) override { stopInteractable = b; }
    void GoToProfiles() override { ++profilesOpened; }
};

ClipAsset Clip(const std::string& file) {
    ClipAsset c;
    c.file = file;
    EXPECT_TRUE(c.EnsureLoaded(NAVAZ_ASSETS_DIR)) << file;
    return c;
}

std::shared_ptr<RitmData> Ritm(const char* key, float volume, bool withStart = true) {
    auto r = std::make_shared<RitmData>();
    r->key = key;
    r->masterVolume = volume;
    if (withStart) r->start = Clip(std::string("clips/rhythm/") + key + "_start.ogg");
    r->loop = Clip(std::string("clips/rhythm/") + key + "_loop.ogg");
    return r;
}

class AccompanimentTest : public ::testing::Test {
protected:
    void SetUp() override {
        OrgManager::panel = &panel;
        rig.Step();
    }
    void TearDown() override { OrgManager::panel = nullptr; }
    platform::AudioVoice& RitmVoice() { return *OrgRitmSystem::instance->audioSource; }
    platform::AudioVoice& ChordVoice() { return *OrgAcordSystem::instance->audioSource; }
    PanelTape panel;
    KeyboardRig rig;
};

TEST_F(AccompanimentTest, RhythmFadesInOverItsStartThenTheLoopTakesOverAtTheLevelReached) {
    auto r = Ritm("bandari", 1);
    OrgRitmSystem::Play(r);
    EXPECT_EQ(RitmVoice().Clip(), r->start.clip);
    rig.Step(10);
    EXPECT_NEAR(RitmVoice().Volume(), 0.25f, 1e-4); // one unit a second
    EXPECT_GT(rig.Rms(), 0.f);
    const int startFrames = int(std::ceil(r->start.clip->Length() * 40));
    rig.Step(startFrames - 10 + 1);
    EXPECT_EQ(RitmVoice().Clip(), r->loop.clip);
    EXPECT_TRUE(RitmVoice().Loop());
    EXPECT_GT(RitmVoice().Volume(), 0.8f);
    rig.Step(2);
    EXPECT_FALSE(OrgRitmSystem::instance->latencyDetectionFlag); // the loop's first sample was seen
}

TEST_F(AccompanimentTest, RhythmWithoutAStartClipLoopsAtOnce) {
    auto r = Ritm("daf", 1, false);
    OrgRitmSystem::Play(r);
    EXPECT_EQ(RitmVoice().Clip(), r->loop.clip);
    EXPECT_TRUE(RitmVoice().Loop());
}

TEST_F(AccompanimentTest, SwitchingToAQuieterRhythmDropsAtOnceAndCutsTheOld) {
    auto loud = Ritm("reng", 1, false);
    OrgRitmSystem::Play(loud);
    rig.Step(45);
    ASSERT_FLOAT_EQ(RitmVoice().Volume(), 1);
    auto quiet = Ritm("tehrani", 0.6f);
    OrgRitmSystem::Play(quiet);
    EXPECT_FLOAT_EQ(RitmVoice().Volume(), 0.6f);
    EXPECT_EQ(RitmVoice().Clip(), quiet->start.clip);
}

TEST_F(AccompanimentTest, ANewerRhythmSupersedesOneWhoseStartIsPending) {
    auto first = Ritm("bandari", 1);
    auto second = Ritm("dambuli", 1, false);
    OrgRitmSystem::Play(first);
    rig.Step(4);
    OrgRitmSystem::Play(second);
    rig.Step(int(first->start.clip->Length() * 40) + 4);
    EXPECT_EQ(RitmVoice().Clip(), second->loop.clip);
    EXPECT_EQ(OrgRitmSystem::instance->current, second);
}

TEST_F(AccompanimentTest, StopEndsRhythmAndChordInHalfASecondButLetsThePadRing) {
    OrgRitmSystem::Play(Ritm("reng", 1, false));
    auto chord = std::make_shared<AcordData>();
    chord->audioClipLoop = Clip("clips/chord/org_shur.ogg");
    OrgAcordSystem::Play(chord);
    rig.Step(45);
    ASSERT_FLOAT_EQ(ChordVoice().Volume(), 1);
    auto pad = std::make_shared<PadData>();
    pad->masterVolume = 0.7f;
    pad->aduioClip = Clip("clips/pad/choir_swell.ogg");
    OrgPadSystem::Play(pad);
    EXPECT_FLOAT_EQ(OrgPadSystem::instance->audioSource->Volume(), 0.7f); // no fade for pads

    rig.manager->Stop();
    EXPECT_EQ(OrgRitmSystem::instance->current, nullptr);
    EXPECT_EQ(OrgAcordSystem::instance->current, nullptr);
    EXPECT_FALSE(panel.stopInteractable);
    EXPECT_EQ(rig.recorder.events.back(), "act STOP");
    rig.Step(19);
    EXPECT_TRUE(RitmVoice().IsPlaying());
    rig.Step(2);
    EXPECT_FALSE(RitmVoice().IsPlaying());
    EXPECT_FALSE(ChordVoice().IsPlaying());
    EXPECT_TRUE(OrgPadSystem::instance->audioSource->IsPlaying());
}

TEST_F(AccompanimentTest, ChoosingAnotherChordSwitchesAtOnceLoweringTheVolume) {
    auto a = std::make_shared<AcordData>();
    a->audioClipLoop = Clip("clips/chord/org_shur.ogg");
    auto b = std::make_shared<AcordData>();
    b->masterVolume = 0.5f;
    b->audioClipLoop = Clip("clips/chord/pad_esfahan.ogg");
    OrgAcordSystem::Play(a);
    rig.Step(45);
    OrgAcordSystem::Play(b);
    EXPECT_EQ(ChordVoice().Clip(), b->audioClipLoop.clip);
    EXPECT_FLOAT_EQ(ChordVoice().Volume(), 0.5f);
    EXPECT_TRUE(ChordVoice().Loop());
}

TEST_F(AccompanimentTest, PitchStepsStopAtTheEndsAndTheLabelNeverShowsATrailingZero) {
    OrgManager& m = *rig.manager;
    float mixerPitch = 0, shifter = 0;
    for (int i = 0; i < 25; ++i) m.PitchUp();
    EXPECT_EQ(panel.pitchText, "1.5");
    rig.audio->Mixer().GetFloat("Pitch", mixerPitch);
    rig.audio->Mixer().GetFloat("PitchShifter", shifter);
    EXPECT_NEAR(mixerPitch, 1.5f, 1e-5);
    EXPECT_NEAR(shifter, 0.5f, 1e-5);
    const float top = OrgRitmSystem::instance->pitch;
    m.PitchUp();
    EXPECT_EQ(OrgRitmSystem::instance->pitch, top);
    EXPECT_EQ(rig.recorder.events.back(), "pitch 1.5"); // refused, still reported
    EXPECT_EQ(rig.recorder.events.size(), 26u);
    m.ResetPitch();
    EXPECT_EQ(panel.pitchText, "1");
    for (int i = 0; i < 30; ++i) m.PitchDown();
    EXPECT_EQ(panel.pitchText, ".5");
    m.SetPitch(1.1f, true);
    EXPECT_EQ(panel.pitchText, "1.1");
    EXPECT_FLOAT_EQ(m.pitch, 1.1f); // the keys follow SetPitch, not the steps
    m.ResetPitch();
    EXPECT_FLOAT_EQ(m.pitch, 1.1f);
}

TEST_F(AccompanimentTest, IntroMusicStartsAtHalfAndFadesOnceWhenTheInstrumentOpens) {
    for (bool settingOn : {true, false}) {
        SCOPED_TRACE(settingOn);
        SaveSystem::SetBool("setting_intro_app_music", settingOn);
        engine::Node& node = rig.world.GetScene().CreateNode(settingOn ? "IntroOn" : "IntroOff");
        auto& music = node.AddComponent<IntroGameMusic>();
        music.audio = rig.audio.get();
        music.musics = {Clip("clips/intro/intro_shur.ogg").clip};
        rig.Step(2);
        if (!settingOn) {
            EXPECT_EQ(music._audioSource, nullptr);
            music.End(); // nothing to fade
            rig.Step();
            continue;
        }
        ASSERT_NE(music._audioSource, nullptr);
        EXPECT_FLOAT_EQ(music._audioSource->Volume(), 0.5f);
        EXPECT_TRUE(music._audioSource->IsPlaying());
        music.End(); // lowers by one frame's dt at once, then once a frame
        rig.Step(18);
        EXPECT_GT(music._audioSource->Volume(), 0.f);
        rig.Step(2);
        EXPECT_EQ(music._audioSource->Volume(), 0.f);
        music.End();
        EXPECT_TRUE(music.isEnd);
    }
}

} // namespace
} // namespace navaz::testing
