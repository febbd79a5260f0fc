// Key voices on the real sound pool: envelopes of the sound set's effect, the stream's end,
// ducking, tremolo, restrikes and the focus pause, heard in the offline mix.
#include "KeyboardRig.h"
// Keys are held as the song player holds them, so no touch is needed to keep them down.

#include "instrument/SoundFxManager.h"
#include "persistence/OrgEffect.h"
#include "persistence/OrgProfile.h"
#include "persistence/SaveKeys.h"
#include "platform/audio/AudioVoice.h"

#include <functional>

namespace navaz::testing {
namespace {

class KeyVoiceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(rig.WaitReady()); }
    OrgEffect& Effect() { return *rig.manager->currentProfile->effect; }
    bool StreamEnded(int stream) {
        for (const auto& e : rig.events)
            if (e.type == platform::AudioEventType::StreamEnded && e.id == stream) return true;
        return false;
    }
    KeyboardRig rig;
};

// Each envelope rule of the effect record: press, hold, release, and what the level does.
TEST_F(KeyVoiceTest, EnvelopeRulesOfTheEffect) {
    struct Case {
        const char* name;
        std::function<void(OrgEffect&)> set;
        float pressLevel, firstHeldLevel, releaseLevel;
        int framesToStop; // after release; -1: keeps sounding
    };
    const std::vector<Case> cases = {
        {"defaults: full, held, linear fall in one second", [](OrgEffect&) {}, 1, 1, 1, 40},
        {"open -1 ignores start and target",
         [](OrgEffect& e) {
             e.openSpeed = -1;
             e.startVolume = 0.1f;
             e.targetVolume = 0.3f;
         },
         1, 1, 1, 40},
        {"swell from 0.2 at 2 dt a frame",
         [](OrgEffect& e) {
             e.startVolume = 0.2f;
             e.openSpeed = 2;
         },
         0.2f, 0.2f + 0.8f * 2 * 0.025f, -1, -1},
        {"close -1 silences in the next frame", [](OrgEffect& e) { e.closeSpeed = -1; }, 1, 1, 1, 1},
        {"close 0 rings on at the key-up level",
         [](OrgEffect& e) {
             e.closeSpeed = 0;
             e.keyUpAudioValue = 0.5f;
         },
         1, 1, 0.5f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect() = OrgEffect{};
        c.set(Effect());
        OrgKeyAudio& v = *rig.Key(25).keyAudio;
        rig.Key(25).RecorderPressStatusEvent(true);
        const int stream = v.streamId;
        ASSERT_GT(stream, 0);
        EXPECT_FLOAT_EQ(v.volume_main, c.pressLevel);
        rig.Step();
        EXPECT_NEAR(v.volume_main, c.firstHeldLevel, 1e-5);
        rig.Step(8);
        if (c.releaseLevel < 0) {
            rig.Key(25).RecorderPressStatusEvent(false);
            continue;
        }
        rig.Key(25).RecorderPressStatusEvent(false);
        EXPECT_NEAR(v.volume_main, c.releaseLevel, 1e-5);
        int frames = 0;
        while (v.isPlaying && frames < 100) {
            rig.Step();
            ++frames;
        }
        if (c.framesToStop < 0) {
            EXPECT_TRUE(v.isPlaying);
            EXPECT_FALSE(v.Enabled());
            EXPECT_NEAR(v.volume_main, c.releaseLevel, 1e-5);
            EXPECT_TRUE(v.StreamLive());
        } else {
            EXPECT_NEAR(frames, c.framesToStop, 1);
            EXPECT_EQ(v.streamId, 0);
            EXPECT_FALSE(v.Enabled());
            rig.Step(2);
            EXPECT_TRUE(StreamEnded(stream));
        }
        // Let everything settle before the next case.
        rig.Key(25).RecorderPressStatusEvent(true);
        Effect().closeSpeed = -1;
        rig.Key(25).RecorderPressStatusEvent(false);
        rig.Step(3);
    }
}

TEST_F(KeyVoiceTest, ASoundingVoicePushesItsLevelAtMostTwelveTimesASecond) {
    Effect().startVolume = 0.2f;
    Effect().openSpeed = 1; // the level changes every frame
    OrgKeyAudio& v = *rig.Key(25).keyAudio;
    rig.Key(25).RecorderPressStatusEvent(true);
    int pushes = 0;
    for (int frame = 0; frame < 40; ++frame) {
        rig.Step();
        // A push resets the gathered time, which then holds exactly this frame's dt.
        pushes += v.refresh_sound == float(rig.world.GetTime().deltaTime) ? 1 : 0;
    }
    EXPECT_LE(pushes, 12);
    EXPECT_GE(pushes, 9); // every fourth frame of 1/40 s
}

TEST_F(KeyVoiceTest, ANoteIsHeardWhileItSoundsAndSilentOnceStopped) {
    rig.Key(25).RecorderPressStatusEvent(true);
    rig.Step(4);
    EXPECT_GT(rig.Rms(), 0.01f);
    rig.Key(25).RecorderPressStatusEvent(false);
    ASSERT_TRUE(rig.WaitFor([&] { return !rig.Key(25).keyAudio->isPlaying; }, 200));
    rig.Step(2);
    EXPECT_EQ(rig.Rms(), 0.f);
}

TEST_F(KeyVoiceTest, ProportionalReleaseDecaysByAFractionEachFrame) {
    Effect().lerpMode = true;
    Effect().closeSpeed = 4;
    OrgKeyAudio& v = *rig.Key(30).keyAudio;
    rig.Key(30).RecorderPressStatusEvent(true);
    rig.Step();
    rig.Key(30).RecorderPressStatusEvent(false);
    float level = v.volume_main;
    for (int i = 0; i < 20; ++i) {
        rig.Step();
        EXPECT_NEAR(v.volume_main, level * 0.9f, 1e-5);
        level = v.volume_main;
    }
    EXPECT_TRUE(v.isPlaying);
    // It does end: a proportional fade would otherwise idle on a denormal forever.
    EXPECT_TRUE(rig.WaitFor([&] { return !v.isPlaying; }, 200));
}

TEST_F(KeyVoiceTest, NewNotesDuckReleasedOnesAndTheDuckingCompounds) {
    Effect().allCloseVolume = 0.5f;
    Effect().closeSpeed = 0; // released notes hold their level, so only ducking moves them
    OrgKeyAudio& a = *rig.Key(25).keyAudio;
    rig.Key(25).RecorderPressStatusEvent(true);
    rig.Key(25).RecorderPressStatusEvent(false);
    EXPECT_FLOAT_EQ(a.volume_main, 1);
    rig.Key(29).RecorderPressStatusEvent(true);
    EXPECT_FLOAT_EQ(a.volume_main, 0.5f);
    rig.Key(32).RecorderPressStatusEvent(true);
    EXPECT_FLOAT_EQ(a.volume_main, 0.25f);
    EXPECT_FLOAT_EQ(rig.Key(29).keyAudio->volume_main, 1); // held notes are not ducked
}

TEST_F(KeyVoiceTest, ReleaseTremoloIsAClampedCosineOfAboutThreeHertz) {
    Effect().echo_power = 0.3f;
    Effect().echo_speed = 20;
    Effect().closeSpeed = 0.2f;
    OrgKeyAudio& v = *rig.Key(25).keyAudio;
    rig.Key(25).RecorderPressStatusEvent(true);
    rig.Key(25).RecorderPressStatusEvent(false);
    std::vector<float> factor;
    for (int i = 0; i < 26; ++i) {
        rig.Step();
        factor.push_back(v.finialVolume() / (v.volume_main * rig.manager->currentProfile->masterVolume));
    }
    const float lo = *std::min_element(factor.begin(), factor.end());
    const float hi = *std::max_element(factor.begin(), factor.end());
    EXPECT_EQ(hi, 1.f);   // clamped at the top
    EXPECT_LT(lo, 0.75f); // and dipping once per 2π/20 ≈ 0.31 s
    int dips = 0;
    for (size_t i = 1; i + 1 < factor.size(); ++i)
        dips += factor[i] < factor[i - 1] && factor[i] <= factor[i + 1] ? 1 : 0;
    EXPECT_EQ(dips, 2); // 0.65 s of release: two troughs
}

TEST_F(KeyVoiceTest, StrikingAFadingKeyRestartsItOnAFreshStream) {
    OrgKeyAudio& v = *rig.Key(25).keyAudio;
    rig.Key(25).RecorderPressStatusEvent(true);
    const int first = v.streamId;
    rig.Key(25).RecorderPressStatusEvent(false);
    rig.Step(10);
    rig.Key(25).RecorderPressStatusEvent(true);
    EXPECT_NE(v.streamId, first);
    EXPECT_EQ(v.volume_main, 1.f);
    rig.Step(2);
    EXPECT_TRUE(StreamEnded(first));
}

TEST_F(KeyVoiceTest, FocusLossPausesThePoolOnlyAfterFifteenSeconds) {
    rig.Key(25).RecorderPressStatusEvent(true);
    ASSERT_LT(rig.world.GetTime().time, 15);
    rig.world.SendApplicationFocus(false);
    rig.Step(2);
    EXPECT_GT(rig.Rms(), 0.f); // early focus changes are ignored
    rig.world.SendApplicationFocus(true);

    Effect().closeSpeed = 0; // a ringing note to hear through the pause
    rig.Step(int((15.5 - rig.world.GetTime().time) * 40));
    rig.Key(29).RecorderPressStatusEvent(true);
    rig.Key(29).RecorderPressStatusEvent(false);
    rig.Step(2);
    ASSERT_GT(rig.Rms(), 0.f);
    rig.world.SendApplicationFocus(false);
    rig.Step(2);
    EXPECT_EQ(rig.Rms(), 0.f);
    rig.world.SendApplicationFocus(true);
    rig.Step(2);
    EXPECT_GT(rig.Rms(), 0.f);
}

} // namespace
} // namespace navaz::testing

namespace navaz::testing {
namespace {

TEST(SoundFx, KeyAndAlertSoundsFollowTheKeyEffectSetting) {
    KeyboardRig rig;
    ASSERT_TRUE(rig.WaitFor(
        [] { return SoundFxManager::P && SoundFxManager::P->audioFx && SoundFxManager::P->alertAudioClip; }));
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        SaveSystem::SetBool(SaveKeys::settingKeyEffect, on);
        SoundFxManager::P->KeyFx();
        SoundFxManager::P->AlertFx();
        rig.Step();
        EXPECT_EQ(SoundFxManager::P->audioSource->IsPlaying(), on);
        EXPECT_EQ(rig.Rms() > 0, on);
    }
}

} // namespace
} // namespace navaz::testing

namespace navaz::testing {
namespace {

// The period of the strongest repetition in the left channel, in samples, searched between
// 100 Hz and 1 kHz.
double Period(const std::vector<float>& stereo) {
    std::vector<float> x;
    for (size_t i = 0; i < stereo.size(); i += 2)
        x.push_back(stereo[i]);
    double best = -1;
    int bestLag = 0;
    for (int lag = 48; lag <= 480; ++lag) {
        double s = 0;
        for (size_t i = 0; i + lag < x.size(); ++i)
            s += double(x[i]) * x[i + lag];
        if (s > best) {
            best = s;
            bestLag = lag;
        }
    }
    return bestLag;
}

// A key between two recorded roots is its owner's sample at 2^(semitones/12): the D above
// middle C plays the C sample a whole tone up.
TEST(KeyPitch, ASharingKeySoundsItsOwnersSampleAtItsOwnRate) {
    KeyboardRig rig("piano");
    ASSERT_TRUE(rig.WaitReady());
    auto periodOf = [&](int keyId) {
        rig.Key(keyId).RecorderPressStatusEvent(true);
        rig.Step(4); // past the attack
        std::vector<float> mix;
        for (int i = 0; i < 4; ++i) {
            rig.Step();
            mix.insert(mix.end(), rig.lastMix.begin(), rig.lastMix.end());
        }
        rig.manager->currentProfile->effect->closeSpeed = -1;
        rig.Key(keyId).RecorderPressStatusEvent(false);
        rig.Step(3);
        return Period(mix);
    };
    const double c4 = periodOf(25), d4 = periodOf(27);
    EXPECT_NEAR(48000 / c4, 261.6, 261.6 * 0.03);
    EXPECT_NEAR(c4 / d4, std::pow(2.0, 2 / 12.0), 0.03);
}

} // namespace
} // namespace navaz::testing
