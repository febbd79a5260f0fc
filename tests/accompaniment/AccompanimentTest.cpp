// Rhythm, chord and pad players and the intro music on real audio voices through the mixer,
// with the keyboard's pitch controls and stop, on the App scene's keyboard assembly.
#include "../instrument/KeyboardRig.h"
#include "platform/audio/AudioRenderer.h"

#include "accompaniment/IntroGameMusic.h"
#include "accompaniment/OrgAcordSystem.h"
#include "accompaniment/OrgPadSystem.h"
#include "accompaniment/OrgRitmSystem.h"
#include "instrument/OrgPanelLink.h"
#include "persistence/AcordData.h"
#include "persistence/PadData.h"
#include "persistence/RitmData.h"
#include "persistence/SaveKeys.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioVoice.h"
#include "platform/audio/OfflineAudioDevice.h"

#include <algorithm>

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
        rig.world.GetScene().Services().Provide<OrgPanelLink>(panel);
        rig.Step();
    }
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

// The rhythm's start clip and then its loop, heard through the rhythm group at a pitch,
// against one clip holding both end to end on a plain voice of a second engine that takes
// the rhythm voice's level every frame: any gap or overlap at the hand-over shows as a
// difference.
TEST_F(AccompanimentTest, RhythmStartHandsOverToItsLoopWithoutAGapOrOverlap) {
    auto r = Ritm("bandari", 1);
    std::vector<float> joined(r->start.clip->Data(), r->start.clip->Data() + 2 * r->start.clip->Samples());
    joined.insert(joined.end(), r->loop.clip->Data(), r->loop.clip->Data() + 2 * r->loop.clip->Samples());
    const auto both = platform::AudioClip::FromInterleaved(std::move(joined), 2, 48000, "start+loop");
    for (const float pitch : {1.f, 1.2f, 0.8f}) {
        SCOPED_TRACE(pitch);
        rig.manager->SetPitch(pitch, true);
        auto device = std::make_unique<platform::OfflineAudioDevice>(256);
        platform::OfflineAudioDevice* heard = device.get();
        platform::AudioEngine reference(std::move(device));
        reference.Start();
        reference.Mixer().SetFloat("Pitch", pitch);
        reference.Mixer().SetFloat("PitchShifter", 1 - (pitch - 1));
        platform::AudioVoice voice(reference);
        ASSERT_TRUE(voice.SetOutputGroup("Rhythm"));
        voice.SetClip(both);

        OrgRitmSystem::Play(r);
        voice.SetVolume(RitmVoice().Volume());
        voice.Play();
        const double handOver = r->start.clip->Length() / pitch;
        float worst = 0, peak = 0;
        double worstAt = 0;
        for (int frame = 0; frame < int((handOver + 1.0) * 40); ++frame) {
            rig.world.Step();
            voice.SetVolume(RitmVoice().Volume());
            const auto got = rig.offline->Render(KeyboardRig::FramesPerStep);
            const auto want = heard->Render(KeyboardRig::FramesPerStep);
            reference.DrainCompletions();
            for (std::size_t i = 0; i < got.size(); ++i) {
                peak = std::max(peak, std::fabs(want[i]));
                if (std::fabs(got[i] - want[i]) > worst) {
                    worst = std::fabs(got[i] - want[i]);
                    worstAt = frame / 40.0 + double(i / 2) / 48000;
                }
            }
        }
        EXPECT_GT(peak, 0.1f);
        EXPECT_LT(worst, 1e-5f * peak) << "at " << worstAt << " s; the hand-over is at " << handOver << " s";
        EXPECT_EQ(RitmVoice().Clip(), r->loop.clip);
        OrgRitmSystem::instance->End();
        rig.Step(60); // silent, and the rhythm group's stretcher has let go of the tail
    }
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

// Whatever the player does while a start clip is pending wins over that start's loop, also
// after the start's time is over.
TEST_F(AccompanimentTest, ThePlayersLastChoiceWinsOverAPendingStartClip) {
    auto first = Ritm("bandari", 1);
    auto second = Ritm("dambuli", 1, false);
    struct Case {
        const char* then;
        bool playing; // the second rhythm's loop, or silence
    };
    for (const Case c : {Case{"another rhythm", true}, Case{"stop", false}}) {
        SCOPED_TRACE(c.then);
        OrgRitmSystem::Play(first);
        rig.Step(8);
        if (c.playing)
            OrgRitmSystem::Play(second);
        else
            rig.manager->Stop();
        rig.Step(int(first->start.clip->Length() * 40) + 4);
        EXPECT_EQ(RitmVoice().IsPlaying(), c.playing);
        EXPECT_EQ(OrgRitmSystem::instance->end, !c.playing);
        EXPECT_EQ(OrgRitmSystem::instance->current, c.playing ? second : nullptr);
        if (c.playing)
            EXPECT_EQ(RitmVoice().Clip(), second->loop.clip);
        else
            EXPECT_EQ(rig.Rms(), 0.f);
        rig.manager->Stop();
        rig.Step(40);
    }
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

// Half a second either side of the chord loop's seam, the mix is the clip itself, wrapped:
// the voice goes round without a gap, a fade or a restart delay.
// A silent target: the rhythm voice stops once its volume is 0, the chord voice only when
// it was ended, so a chord at volume 0 plays on silently.
TEST_F(AccompanimentTest, AtAZeroTargetTheRhythmStopsAndTheChordPlaysOnSilently) {
    OrgRitmSystem::Play(Ritm("reng", 0, false));
    auto chord = std::make_shared<AcordData>();
    chord->masterVolume = 0;
    chord->audioClipLoop = Clip("clips/chord/org_shur.ogg");
    OrgAcordSystem::Play(chord);
    rig.Step(3);
    EXPECT_FALSE(RitmVoice().IsPlaying());
    EXPECT_TRUE(ChordVoice().IsPlaying());
    EXPECT_GT(ChordVoice().TimeSamples(), 0);
    EXPECT_EQ(rig.Rms(), 0.f);
}

TEST_F(AccompanimentTest, ChordLoopGoesRoundItsSeamSampleForSample) {
    auto chord = std::make_shared<AcordData>();
    chord->audioClipLoop = Clip("clips/chord/santur_arpeggio.ogg");
    const platform::AudioClip& clip = *chord->audioClipLoop.clip;
    ASSERT_EQ(clip.Channels(), 2);
    OrgAcordSystem::Play(chord);
    const std::int64_t started = rig.audio->FramesRendered();
    const std::int64_t seam = started + clip.Samples(), half = 24000;
    std::vector<float> heard;
    while (rig.audio->FramesRendered() < seam + half + platform::AudioRenderer::OutputDelayFrames) {
        const std::int64_t at = rig.audio->FramesRendered();
        rig.Step();
        if (at + KeyboardRig::FramesPerStep > seam - half)
            heard.insert(heard.end(), rig.lastMix.begin(), rig.lastMix.end());
    }
    ASSERT_FLOAT_EQ(ChordVoice().Volume(), 1);
    // What is mixed at frame n is heard, at the output stage's headroom, after its look-ahead.
    const std::int64_t first = rig.audio->FramesRendered() - std::int64_t(heard.size() / 2) -
                               platform::AudioRenderer::OutputDelayFrames;
    const float headroom = platform::MixOutput{}.headroom;
    float worst = 0, peak = 0;
    for (std::int64_t n = seam - half; n < seam + half; ++n)
        for (int ch = 0; ch < 2; ++ch) {
            const float want = clip.Data()[2 * ((n - started) % clip.Samples()) + ch] * headroom;
            peak = std::max(peak, std::fabs(want));
            worst = std::max(worst, std::fabs(heard[2 * (n - first) + ch] - want));
        }
    EXPECT_GT(peak, 0.05f);
    // The "Chord" group runs through its stretcher (it follows a rhythm's bars), which at tempo 1
    // hands the sound through to the float rounding of its overlap-add: about -110 dB.
    EXPECT_LT(worst, 1e-5f);
}

TEST_F(AccompanimentTest, PitchStepsStopAtTheEndsAndTheLabelNeverShowsATrailingZero) {
    OrgManager& m = *rig.manager;
    float mixerPitch = 0, shifter = 0;
    for (int i = 0; i < 25; ++i)
        m.PitchUp();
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
    for (int i = 0; i < 30; ++i)
        m.PitchDown();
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
        SaveSystem::SetBool(SaveKeys::settingIntroAppMusic, settingOn);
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
