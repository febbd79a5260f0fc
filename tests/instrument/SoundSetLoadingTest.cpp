// Loading sound sets into a fresh sound pool, one file at a time, with the loading screen's
// progress, sharing entries, the remembered choice and the failures a player must not feel.
#include "KeyboardRig.h"

#include "instrument/KeyboardTouchManager.h"
#include "persistence/OrgProfile.h"
#include "persistence/SaveKeys.h"
#include "platform/audio/AudioVoice.h"
#include "platform/audio/SoundPool.h"

namespace navaz::testing {
namespace {

// 36 entries, every third owning one of 12 santur samples; the others share the owner
// before them at a semitone or two up.
std::shared_ptr<OrgProfile> ThirtySixKeys(const char* key, const char* folder = "santur") {
    auto p = std::make_shared<OrgProfile>();
    p->key = key;
    p->forlder = folder;
    for (int i = 0; i < 36; ++i) {
        OrgProfile::Key k;
        if (i % 3 == 0) {
            k.audioFileName = "n" + std::to_string(36 + 4 * (i / 3));
        } else {
            k._refIndex = i - i % 3;
            k._customPitch = float(std::pow(2.0, (i % 3) / 12.0));
        }
        p->keys.push_back(k);
    }
    return p;
}

class SoundSetLoadingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rig.WaitReady());
        rig.ShowLoading();
    }
    bool Load(std::shared_ptr<OrgProfile> p, bool fromUI) {
        rig.manager->LoadSaz(p, fromUI);
        return rig.WaitFor([&] { return rig.manager->currentProfile == p; });
    }
    KeyboardRig rig;
};

TEST_F(SoundSetLoadingTest, OwnersLoadOneByOneWithProgressAndSharersReuseTheirFile) {
    auto p = ThirtySixKeys("fixture");
    ASSERT_TRUE(Load(p, false));
    EXPECT_EQ(rig.loading.shown, 1);
    ASSERT_EQ(rig.loading.progress.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(rig.loading.progress[i], (i + 2) / 13.f) << i;
    std::set<int> files;
    for (const auto& k : p->keys) {
        EXPECT_GT(k._soundPoolAudioFileId, 0);
        files.insert(k._soundPoolAudioFileId);
    }
    EXPECT_EQ(files.size(), 12u);
    EXPECT_EQ(p->keys[1]._soundPoolAudioFileId, p->keys[0]._soundPoolAudioFileId);
    EXPECT_EQ(p->keys[2]._audioFileName, "n36");
    // Sharing keys sound at their own rate from the shared file.
    rig.Key(2).RecorderPressStatusEvent(true);
    EXPECT_GT(rig.Key(2).keyAudio->streamId, 0);
    rig.Key(2).RecorderPressStatusEvent(false);
}

TEST_F(SoundSetLoadingTest, ThePreviousSetIsUnloadedAndTheCurrentOneIsNotReloaded) {
    auto before = rig.manager->currentProfile;
    auto p = ThirtySixKeys("fixture");
    ASSERT_TRUE(Load(p, false));
    for (const auto& k : before->keys) {
        if (!k.OwnsFile()) continue;
        EXPECT_EQ(k._soundPoolAudioFileId, -1);
    }
    const int shown = rig.loading.shown;
    rig.manager->LoadSaz(p, true);
    rig.Step(3);
    EXPECT_EQ(rig.loading.shown, shown);
    EXPECT_FALSE(SaveSystem::HasHey(SaveKeys::selectedSaz));
}

TEST_F(SoundSetLoadingTest, WhileTheNextSetLoadsThePreviousSetsKeysStaySilent) {
    auto before = rig.manager->currentProfile;
    auto p = ThirtySixKeys("fixture");
    rig.manager->LoadSaz(p, false);
    // A few files of the new set are in the new pool; the previous set is still current.
    ASSERT_TRUE(rig.WaitFor([&] { return rig.loading.progress.size() >= 3; }));
    ASSERT_EQ(rig.manager->currentProfile, before);
    for (int id = 1; id <= KeyboardRange::KeyCount; ++id) {
        OrgKey& k = rig.Key(id);
        k.RecorderPressStatusEvent(true); // the song player presses it
        EXPECT_LE(k.keyAudio->streamId, 0) << "key " << id << " played a file of the set being loaded";
        k.RecorderPressStatusEvent(false);
    }
    ASSERT_TRUE(rig.WaitFor([&] { return rig.manager->currentProfile == p; }));
}

TEST_F(SoundSetLoadingTest, OnlyAnUnlockedSetChosenInTheListIsRemembered) {
    auto& profiles = rig.catalogue->profiles;
    auto locked = *std::find_if(profiles.begin(), profiles.end(), [](auto& p) { return !p->defaultUnlock; });
    auto free = *std::find_if(profiles.begin(), profiles.end(),
                              [&](auto& p) { return p->defaultUnlock && p != rig.manager->currentProfile; });
    ASSERT_TRUE(Load(locked, true));
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::selectedSaz, "none"), "none");
    ASSERT_TRUE(Load(free, true));
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::selectedSaz, "none"), free->key);
    EXPECT_EQ(rig.manager->GetMySelectedSaz(), free);
}

TEST_F(SoundSetLoadingTest, AMissingSampleLeavesItsKeysSilentAndTheLoadFinishes) {
    auto p = ThirtySixKeys("broken");
    p->keys[3].audioFileName = "n999"; // keys 4..6 share it
    ASSERT_TRUE(Load(p, false));
    EXPECT_EQ(rig.loading.progress.back(), 1.f);
    EXPECT_EQ(p->keys[3]._soundPoolAudioFileId, -1);
    EXPECT_EQ(p->keys[4]._soundPoolAudioFileId, -1);
    bool named = false;
    for (const auto& line : rig.log.lines)
        named |= line.find("Sonavir/santur/n999.ogg") != std::string::npos;
    EXPECT_TRUE(named);
    rig.Key(5).RecorderPressStatusEvent(true);
    EXPECT_LE(rig.Key(5).keyAudio->streamId, 0);
    rig.Key(7).RecorderPressStatusEvent(true);
    EXPECT_GT(rig.Key(7).keyAudio->streamId, 0);
}

// What the start-up loads for what the save store remembers.
TEST(SoundSetStartup, LoadsTheSavedSetTheDefaultOrTheDefaultWithAWarning) {
    const struct {
        const char* saved;
        const char* loaded;
        bool warned;
    } cases[] = {{"", "santur", false}, {"piano", "piano", false}, {"harp", "santur", true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.saved);
        KeyboardRig rig(c.saved);
        ASSERT_TRUE(rig.WaitReady());
        EXPECT_EQ(rig.manager->currentProfile->key, c.loaded);
        bool warned = false;
        for (const auto& line : rig.log.lines)
            warned |= line.find("\"harp\"") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
        // Nothing is saved by the start-up itself.
        EXPECT_EQ(SaveSystem::GetString(SaveKeys::selectedSaz, "-"), *c.saved ? c.saved : "-");
    }
}

} // namespace
} // namespace navaz::testing

namespace navaz::testing {
namespace {

// A set chosen while the start-up set is still loading wins; the keyboard ends up ready
// with the newer one, and the superseded load stops waiting.
TEST(SoundSetStartup, ALoadStartedDuringTheStartUpLoadSupersedesIt) {
    KeyboardRig rig;
    rig.Step(2);
    ASSERT_FALSE(rig.manager->KeyboardReady());
    auto piano = *std::find_if(rig.catalogue->profiles.begin(), rig.catalogue->profiles.end(),
                               [](auto& p) { return p->key == "piano"; });
    rig.manager->LoadSaz(piano, false);
    // Touch comes on only with a set behind the keys.
    auto* touch = rig.manager->GetNode().GetComponent<KeyboardTouchManager>();
    ASSERT_TRUE(rig.WaitFor([&] { return touch->Enabled(); }));
    EXPECT_EQ(rig.manager->currentProfile.get(), piano.get());
    ASSERT_TRUE(rig.WaitReady());
    rig.Step(5);
    EXPECT_EQ(rig.manager->currentProfile, piano);
    rig.Key(25).RecorderPressStatusEvent(true);
    EXPECT_GT(rig.Key(25).keyAudio->streamId, 0);
}

} // namespace
} // namespace navaz::testing

namespace navaz::testing {
namespace {

// A set with per-key effect clips: they are decoded with the set and play on the key's
// effect voice in the "KeyEffect" group at each press.
TEST(SoundSetKeyEffects, EffectClipsLoadWithTheSetAndPlayAtEachPress) {
    KeyboardRig rig;
    ASSERT_TRUE(rig.WaitReady());
    auto p = ThirtySixKeys("withEffects");
    p->hasKeyEffects = true;
    for (int i = 0; i < 36; ++i) {
        OrgProfile::KeyEffect fx;
        fx.clip.file = "clips/fx/key_effect.ogg";
        p->keyEffects.push_back(fx);
    }
    rig.manager->LoadSaz(p, false);
    ASSERT_TRUE(rig.WaitFor([&] { return rig.manager->currentProfile == p; }));
    for (const auto& fx : p->keyEffects)
        EXPECT_NE(fx.clip.clip, nullptr);
    OrgKeyAudio& v = *rig.Key(10).keyAudio;
    rig.Key(10).RecorderPressStatusEvent(true);
    ASSERT_NE(v.audioSourceMainFx, nullptr);
    EXPECT_TRUE(v.audioSourceMainFx->IsPlaying());
    EXPECT_EQ(v.audioSourceMainFx->OutputGroup().name, "KeyEffect");
    EXPECT_EQ(v.audioSourceMainFx->Clip(), p->keyEffects[9].clip.clip);
}

} // namespace
} // namespace navaz::testing
