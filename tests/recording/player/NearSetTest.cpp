// The near set and training mode on the whole app. The near set: every note enters and leaves
// it once, is matchable from 0.7 s before its time until at least 0.2 s after it, and its exit
// event comes once, after that window — on songs with overlapping, chorded and long notes.
// Training: the lane waits at untouched notes and any key resumes it.
#include <map>
#include <set>

#include "RecorderRig.h"
#include "engine/Animator.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "recording/RecordNote.h"
#include "recording/UIPlayer.h"

namespace navaz {
namespace {

using testing::RecorderRig;
using Status = OrgRecordManager::Status;

// Drives the song player frame by frame, comparing its clock, markers, note sets and lane speed
// with the times written in small clips. Each scenario starts the rig, hands a clip to the
// recorder and only then starts the song. The parameterised test collects enter and exit events in
// listeners added before playback, polls the near set between frames, and judges both once the
// song is over. The training scenarios share a helper that starts a song and switches training on,
// then touch keys and watch whether the lane speed drops to 0. The last one also follows coins and
// the saved purchase.
struct Song {
    const char* name;
    std::vector<RecordClip::Note> notes;
};

// The clips differ in how notes end: in "overlapping" the first note outlasts the second, and in
// "ends on a short note" the clip ends at 2.05 s, before the last note's window closes at 2.2 s.
const Song songs[] = {
    {"overlapping",
     {{19, 0.0f, 1.2f}, {21, 0.3f, 0.2f}, {23, 0.5f, 1.0f}, {19, 0.9f, 0.1f}, {21, 1.0f, 0.05f}}},
    {"chords", {{19, 0.5f, 0.4f}, {23, 0.5f, 0.4f}, {26, 0.5f, 0.4f}, {19, 1.0f, 0.4f}, {23, 1.0f, 0.4f}}},
    {"long", {{19, 0.2f, 6.0f}, {21, 0.4f, 0.1f}, {23, 3.0f, 0.1f}, {24, 3.05f, 4.0f}}},
    {"ends on a short note", {{19, 0.0f, 0.3f}, {21, 2.0f, 0.05f}}},
};

class NearSetTest : public ::testing::TestWithParam<Song> {
  protected:
    TempDir root{"nearset"};
    // Built from root.path, so it must stay declared after root.
    RecorderRig rig{root.path};
};

TEST_P(NearSetTest, EveryNoteIsNearFromBeforeItsTimeUntilAfterItAndLeavesOnce) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    RecordClip c;
    float end = 0;
    for (const auto& n : GetParam().notes) {
        c.AddNote(n);
        // The latest end counts, not the last note's: "overlapping" ends at 0.5 + 1.0 = 1.5 s,
        // though its last note is over at 1.05 s.
        end = std::max(end, n.time + n.duration);
    }
    c.clipLength = end;
    rec.SetClip(c);
    struct Seen {
        int enters = 0, exits = 0;
        float enteredAt = 0, exitedAt = 0;
        // Stays at 1e9 unless the note is missed, which is why the exact comparison after the song
        // works.
        float firstMissing = 1e9f;
    };
    // Keyed by marker, not by key number, so two notes on key 19 are counted apart.
    std::map<const RecordNote*, Seen> seen;
    rec.OnPreEnterNote.AddListener([&](RecordNote& m) {
        ++seen[&m].enters;
        seen[&m].enteredAt = rec.timer;
    });
    rec.OnExitNoteAction.AddListener([&](RecordNote& m) {
        ++seen[&m].exits;
        seen[&m].exitedAt = rec.timer;
        EXPECT_EQ(seen[&m].enters, 1) << "left before it entered";
    });
    rec.Play("");
    const float frame = 1 / 40.f;
    while (rec.status == Status::Playing) {
        // Between frames, where a press would be matched: a note in its window is near.
        for (RecordNote* m : rec._notes_objects) {
            if (!m) continue;
            const float t = m->_note.time;
            // The clock moves in steps of 0.025 s, so the opening edge is given one frame: a note
            // at 2.0 s must be near from 1.325 s to 2.2 s.
            const bool inWindow = rec.timer >= t - 0.7f + frame && rec.timer <= t + 0.2f;
            const bool near =
                std::find(rec.nearestNotes.begin(), rec.nearestNotes.end(), m) != rec.nearestNotes.end();
            if (inWindow && !near) seen[m].firstMissing = std::min(seen[m].firstMissing, rec.timer);
        }
        rig.Step();
    }
    int markers = 0;
    for (RecordNote* m : rec._notes_objects) {
        ASSERT_NE(m, nullptr);
        ++markers;
        // A marker that never entered gets a zeroed entry here and fails the count below.
        const Seen& s = seen[m];
        const float t = m->_note.time;
        EXPECT_EQ(s.enters, 1) << GetParam().name << " note at " << t;
        EXPECT_EQ(s.exits, 1) << GetParam().name << " note at " << t;
        EXPECT_LE(s.enteredAt, t - 0.7f + 0.001f) << t;
        EXPECT_EQ(s.firstMissing, 1e9f)
            << GetParam().name << " note at " << t << " not near at " << s.firstMissing;
        // After the window: at least 0.2 s past the note, or at the song's end.
        if (s.exitedAt < rec.currentClip.clipLength) {
            // The note's duration plays no part: the 6 s note at 0.2 s must leave between 0.4 and
            // 0.425 s.
            EXPECT_GE(s.exitedAt, t + 0.2f - 0.001f) << t;
            EXPECT_LT(s.exitedAt, t + 0.2f + frame + 0.001f) << t;
        }
    }
    EXPECT_EQ(markers, static_cast<int>(GetParam().notes.size()));
    EXPECT_TRUE(rec.nearestNotes.empty());
}

INSTANTIATE_TEST_SUITE_P(Songs, NearSetTest, ::testing::ValuesIn(songs), [](const auto& info) {
    // Test names may hold only letters, digits and underscores, and must stay unique after the
    // replacement.
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

class TrainingTest : public ::testing::Test {
  protected:
    // Training on the player page for `c`, from the start of the lane.
    void Practise(RecordClip c) {
        OrgRecordManager& rec = rig.Recorder();
        rec.SetClip(std::move(c));
        rec.Play("");
        rig.Step();
        rec.TrainingMode(true); // restarts the song with the page context "NONE"
        rig.Step();
        ASSERT_EQ(rec.fromPage, std::optional<std::string>("NONE"));
        ASSERT_TRUE(rec.training);
    }
    void RunUntil(float clock) {
        // The 4000 frames, 100 s of song, end the loop when a waiting lane keeps the clock from
        // reaching its goal.
        for (int i = 0; i < 4000 && rig.Recorder().timer < clock; ++i)
            rig.Step();
    }

    TempDir root{"training"};
    RecorderRig rig{root.path};
};

TEST_F(TrainingTest, ATouchJustBeforeTheNoteKeepsTheLaneRunningAnEarlierOneDoesNot) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    struct Case {
        float before;
        bool waits;
    };
    // With the note at 2.0 s the touches fall at 1.7 and 1.5 s. At 1.5 s the note is already near,
    // yet that touch is too early to count.
    for (const Case k : {Case{0.3f, false}, Case{0.5f, true}}) {
        RecordClip c;
        c.AddNote({19, 2.0f, 0.3f});
        c.clipLength = 3;
        Practise(c);
        RunUntil(2.0f - k.before);
        rig.Down(19);
        rig.Step();
        rig.Up(19);
        RunUntil(2.0f + 0.05f);
        EXPECT_EQ(rec.CustomSpeed == 0, k.waits) << "touched " << k.before << " s before";
        rec.Stop(false);
        rig.Step();
    }
}

TEST_F(TrainingTest, AnUntouchedChordStopsTheLaneOnceAndAnyKeyResumesIt) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    RecordClip c;
    for (int m : {19, 23, 26})
        c.AddNote({m, 1.0f, 0.5f});
    c.AddNote({21, 3.0f, 0.5f});
    c.clipLength = 4;
    Practise(c);
    int stops = 0;
    float last = 1;
    std::set<int> pressedBySong;
    rec.onKeyDown.AddListener([&](int m) { pressedBySong.insert(m); });
    // 140 frames are 3.5 s, enough from a start at -2 s to pass the chord's time of 1.0 s.
    for (int i = 0; i < 80 + 60; ++i) {
        rig.Step();
        // Counts changes from running to standing, so a long wait is still one stop.
        if (last != 0 && rec.CustomSpeed == 0) ++stops;
        last = rec.CustomSpeed;
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(rec.inTriggerNotes.size(), 3u);
    const float waitingAt = rec.timer;
    rig.Step(20);
    EXPECT_FLOAT_EQ(rec.timer, waitingAt) << "the clock stands while the lane waits";
    for (RecordNote* m : rec.inTriggerNotes)
        EXPECT_TRUE(m->animator && m->animator->GetBool("show"));
    EXPECT_TRUE(pressedBySong.empty()) << "in training the song presses no key";
    rig.Down(12); // a wrong key
    rig.Step();
    rig.Up(12);
    EXPECT_EQ(rec.CustomSpeed, 1);
    // The chord is over at 1.5 s and the next note is not due until 3.0 s, so nothing should hold
    // the lane here.
    RunUntil(1.6f);
    EXPECT_TRUE(rec.inTriggerNotes.empty());
    EXPECT_EQ(rec.CustomSpeed, 1);
}

TEST_F(TrainingTest, InTheChallengeTheLaneNeverWaits) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    RecordClip c;
    for (int i = 0; i < 6; ++i)
        c.AddNote({19 + i, 0.5f * i, 0.2f});
    c.clipLength = 3.5f;
    rec.SetClip(c);
    rec.TrainingMode(false);
    // Started without a page, unlike the "NONE" that the training restart leaves. No key is
    // touched, so untouched notes must pass at full speed.
    rec.StartRoutine(rec.IEPlay(std::nullopt, false));
    rec.TrainingMode(true);
    while (rec.status == Status::Playing) {
        EXPECT_EQ(rec.CustomSpeed, 1);
        rig.Step();
    }
}

TEST_F(TrainingTest, ThePriceFollowsTheRatingAndOneLocalPurchaseServesEveryLocalSong) {
    ASSERT_TRUE(rig.Start());
    // The ladder, on the curve's output; the thresholds are strict.
    struct Case {
        float fill;
        int coins;
    };
    // Values on an edge fall to the lower price: 0.48 costs 20 while 0.49 costs 25.
    for (const Case k : {Case{0.49f, 25},
                         {0.48f, 20},
                         {0.46f, 20},
                         {0.45f, 15},
                         {0.31f, 15},
                         {0.3f, 10},
                         {0.21f, 10},
                         {0.2f, 5},
                         {0, 5}})
        EXPECT_EQ(UIPlayer::PriceForFill(k.fill), k.coins) << k.fill;

    GameManager::coins(100);
    OrgRecordManager& rec = rig.Recorder();
    RecordClip c;
    c.AddNote({19, 1.0f, 0.3f});
    c.clipLength = 2;
    rec.SetClip(c);
    rec.Play("");
    rig.Step();
    rig.Tap("Canvas/Pages/GamePlayerPage/Header/TrainingButton");
    rig.Step(20);
    // The buy window: paying turns training on; the key is shared by local songs.
    rig.Tap("Canvas/Windows/BuyWindow/Card/Buy");
    rig.Step(10);
    EXPECT_TRUE(rec.training);
    EXPECT_EQ(GameManager::coins(), 100 - UIPlayer::TrainingPrice(0));
    EXPECT_TRUE(SaveSystem::GetBool(SaveKeys::TrainingMode(0), false));
    // Switched off so that the later check proves the second tap turned it on again.
    rec.TrainingMode(false);
    RecordClip other;
    other.AddNote({21, 1.0f, 0.3f});
    other.clipLength = 2;
    rec.SetClip(other);
    rec.Play("");
    rig.Step();
    rig.Tap("Canvas/Pages/GamePlayerPage/Header/TrainingButton");
    rig.Step(20);
    EXPECT_TRUE(rec.training);
    // The balance is unchanged since the first purchase, and no buy button was tapped for the
    // second song.
    EXPECT_EQ(GameManager::coins(), 100 - UIPlayer::TrainingPrice(0)) << "paid once";
}

} // namespace
} // namespace navaz
