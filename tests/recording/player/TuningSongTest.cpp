// Tunings in songs on the whole app: a take records its tuning and every change as "TUNE" events
// and plays back with the same pitches; a song's tuning is its own and the player's comes back;
// "TUNE" events, good or damaged, never make a song unplayable; the song tool shows them.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "RecorderRig.h"
#include "common/Pitch.h"
#include "formats/Tuning.h"
#include "instrument/KeyboardRange.h"
#include "instrument/OrgKeyAudio.h"
#include "instrument/OrgTuning.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"

namespace navaz {
namespace {

using testing::RecorderRig;
constexpr int Rate = 48000;
constexpr int KeyE = 29;                                   // E4
constexpr int MidiE = KeyboardRange::MidiNumber(KeyE);     // as songs store it
constexpr int MidiC = KeyboardRange::MidiNumber(KeyE - 4); // C4, the filler notes

// The app's sound frame by frame (left channel), and the first frame of every press of E4.
struct Listening {
    std::vector<float> left;
    std::vector<size_t> pressesOfE;
    float lastDown = -1;
    void Step(RecorderRig& rig, long frames = 1) {
        for (long i = 0; i < frames; ++i) {
            rig.Step();
            const auto mix = rig.app->LastAudio();
            OrgKeyAudio& voice = *rig.Org().IdToOrgKey(KeyE)->keyAudio;
            // The press sounds from the first sample of the frame it happened in.
            if (voice.keyDownTime != lastDown && voice.state == OrgKeyAudio::State::Down) {
                lastDown = voice.keyDownTime;
                pressesOfE.push_back(left.size());
            }
            for (size_t k = 0; k < mix.size(); k += 2)
                left.push_back(mix[k]);
        }
    }
    void Wait(RecorderRig& rig, float seconds) { Step(rig, std::lround(seconds * 40)); }
};

const RecordClip::Event* FindEvent(const RecordClip& c, std::string_view name, size_t nth = 0) {
    for (const auto& e : c.events)
        if (RecordClip::TextOf(e.name) == name && nth-- == 0) return &e;
    return nullptr;
}

class TuningSongTest : public ::testing::Test {
  protected:
    TempDir root{"tuning-song"};
    RecorderRig rig{root.path};
};

TEST_F(TuningSongTest, ATakeWithTwoTuningChangesPlaysBackWithTheSamePitches) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    OrgTuning& tuning = *OrgTuning::instance;
    tuning.SetDepths(50, 50);
    ASSERT_TRUE(tuning.ApplyPreset("shur", 2)); // Shur on D: E koron
    const Tuning own = tuning.Base();

    Listening take;
    rec.Record();
    ASSERT_EQ(rec.status, OrgRecordManager::Status::Recording);
    auto note = [&](int midi, float held) {
        rig.Down(midi);
        take.Wait(rig, held);
        rig.Up(midi);
        take.Wait(rig, 0.15f);
    };
    for (int i = 0; i < 6; ++i)
        note(MidiC, 0.2f);
    note(MidiE, 0.8f); // koron
    tuning.Toggle(4);  // E sori
    for (int i = 0; i < 5; ++i)
        note(MidiC, 0.2f);
    note(MidiE, 0.8f); // sori
    tuning.Toggle(4);  // E natural: equal temperament again
    for (int i = 0; i < 4; ++i)
        note(MidiC, 0.2f);
    note(MidiE, 0.8f);
    take.Wait(rig, 2.5f);
    rec.Stop(false);
    ASSERT_EQ(rig.SongFiles().size(), 1u) << "the take is kept";
    ASSERT_EQ(take.pressesOfE.size(), 3u);

    // The tuning at the start and the two changes, in order, as the take heard them.
    const RecordClip& clip = rec.currentClip;
    const RecordClip::Event* first = FindEvent(clip, "TUNE", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->time, 0.f);
    EXPECT_EQ(RecordClip::TextOf(first->value), TuningText(own));
    const RecordClip::Event* second = FindEvent(clip, "TUNE", 1);
    const RecordClip::Event* third = FindEvent(clip, "TUNE", 2);
    ASSERT_TRUE(second && third);
    EXPECT_EQ(FindEvent(clip, "TUNE", 3), nullptr);
    EXPECT_EQ(ParseTuning(RecordClip::TextOf(second->value))->cents[4], 50.f);
    EXPECT_TRUE(ParseTuning(RecordClip::TextOf(third->value))->IsEqualTemperament());
    EXPECT_LT(first->time, second->time);
    EXPECT_LT(second->time, third->time);

    // The player's tuning is now equal temperament: the song must bring its own.
    ASSERT_TRUE(tuning.Current().IsEqualTemperament());
    Listening playback;
    rec.Play("");
    playback.Wait(rig, 2 + clip.clipLength + 0.5f);
    rec.Stop(false);
    ASSERT_EQ(playback.pressesOfE.size(), 3u);

    // Note by note the same pitch, and the koron and sori at their cents from the natural E
    // (measured over the same stretch of the sample, which the tuned notes read faster or slower).
    const double nominal = testing::MidiHz(KeyboardRange::MidiPitch(KeyE));
    const int periods = static_cast<int>(0.04 * nominal);
    const float expected[] = {-50, 50, 0};
    double recorded[3], played[3];
    for (int n = 0; n < 3; ++n) {
        const double k = std::exp2(expected[n] / 1200.0);
        const size_t from = static_cast<size_t>(Rate / 10 / k), length = static_cast<size_t>(Rate / 2 / k);
        recorded[n] =
            testing::Fundamental(take.left, take.pressesOfE[n] + from, length, nominal * k, periods);
        played[n] =
            testing::Fundamental(playback.left, playback.pressesOfE[n] + from, length, nominal * k, periods);
        std::printf("E note %d: %.3f Hz in the take, %.3f Hz played back\n", n + 1, recorded[n], played[n]);
        EXPECT_NEAR(testing::Cents(played[n], recorded[n]), 0, 1.0) << "note " << n + 1;
    }
    EXPECT_NEAR(testing::Cents(played[0], played[2]), -50, 1.0);
    EXPECT_NEAR(testing::Cents(played[1], played[2]), 50, 1.0);
    // Nothing of the song's tuning stays with the player.
    EXPECT_EQ(tuning.Current(), tuning.Base());
    EXPECT_TRUE(tuning.Current().IsEqualTemperament());
}

TEST_F(TuningSongTest, TuneEventsGoodOrDamagedNeverStopASongAndTheOwnTuningComesBack) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    OrgTuning& tuning = *OrgTuning::instance;
    tuning.SetDepths(50, 50);
    ASSERT_TRUE(tuning.ApplyPreset("segah", 4));
    const Tuning own = tuning.Base();

    RecordClip c;
    for (int i = 0; i < 8; ++i)
        c.AddNote({MidiC, 0.5f * i, 0.3f});
    c.AddEvent({0, "SAZ", ValueResources::GetProfiles().front()->key});
    c.AddEvent({1.0f, "TUNE", "0 0 -50 0 0 0 0 0 0 0 0 0 شور دو"});
    c.AddEvent({2.0f, "TUNE", "0 0 -50 0 way off"}); // damaged: the tuning before stays
    c.AddEvent({2.5f, "TUNE", ""});
    c.AddEvent({3.0f, "FUTURE", "a kind of event this build does not know"});
    c.clipLength = 4.5f;
    rec.SetClip(c);
    rec.Play("");
    ASSERT_EQ(rec.status, OrgRecordManager::Status::Playing) << "the content check let it through";
    rig.Wait(2.0f + 0.5f);
    EXPECT_TRUE(tuning.Current().IsEqualTemperament())
        << "before its first TUNE a song is in equal temperament";
    rig.Wait(1.0f);
    EXPECT_EQ(tuning.Current().cents[2], -50.f);
    EXPECT_EQ(tuning.Current().name, "شور دو");
    rig.Wait(1.5f);
    EXPECT_EQ(rec.status, OrgRecordManager::Status::Playing);
    EXPECT_EQ(tuning.Current().cents[2], -50.f) << "a damaged TUNE changes nothing";
    rig.Wait(2.0f);
    EXPECT_EQ(rec.status, OrgRecordManager::Status::Stop) << "played to its end";
    EXPECT_EQ(tuning.Current(), own);
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::tuning, ""), TuningText(own))
        << "the song's tuning was never saved";
}

// The song tool names the tuning of every "TUNE" event, and says so when there is none.
TEST_F(TuningSongTest, TheSongToolShowsTheTunings) {
    RecordClip c;
    c.AddNote({MidiC, 0, 0.3f});
    c.AddEvent({0, "TUNE", "0 0 0 0 -50 0 0 0 0 0 0 -50 سه‌گاه می کرن (وزیری)"});
    c.AddEvent({1.5f, "TUNE", "0 0 0 0 0 0 0 0 0 0 0 0 معتدل"});
    c.AddEvent({2.0f, "TUNE", "12 tones"});
    c.clipLength = 3;
    const auto song = root.path / "song";
    {
        std::ofstream out(song, std::ios::binary);
        const auto bytes = c.GetBytes();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto run = [&](const std::filesystem::path& file) {
        const std::string command = std::string(NAVAZ_SONG_TOOL) + " info " + file.string() + " 2>&1";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[512];
            while (size_t n = fread(buf, 1, sizeof buf, p))
                out.append(buf, n);
            EXPECT_EQ(pclose(p), 0) << out;
        }
        return out;
    };
    const std::string out = run(song);
    EXPECT_NE(out.find("tuning at 0 s: سه‌گاه می کرن (وزیری): E -50 B -50\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("tuning at 1.5 s: معتدل: equal temperament\n"), std::string::npos) << out;
    EXPECT_NE(out.find("tuning at 2 s: not used (tuning: offset 2 \"tones\""), std::string::npos) << out;

    RecordClip plain;
    plain.AddNote({MidiC, 0, 0.3f});
    plain.clipLength = 1;
    {
        std::ofstream out2(root.path / "plain", std::ios::binary);
        const auto bytes = plain.GetBytes();
        out2.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_NE(run(root.path / "plain").find("tuning: equal temperament (no \"TUNE\" event)"),
              std::string::npos);
}

} // namespace
} // namespace navaz
