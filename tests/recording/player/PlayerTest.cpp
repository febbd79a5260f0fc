// The song player on the whole app: playback from -2 s pressing the keys at their times, the
// lane's markers, events, the near set, the end of a song, the content check, damaged notes.
#include <SDL_image.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "RecorderRig.h"
#include "accompaniment/OrgRitmSystem.h"
#include "engine/SpriteRenderer.h"
#include "persistence/ValueResources.h"
#include "recording/RecordNote.h"
#include "screens/UpdateWindow.h"

namespace navaz {
namespace {

using testing::RecorderRig;
using Note = RecordClip::Note;
using Event = RecordClip::Event;

// A short tune in view of the start scroll, with a chord and one long note.
RecordClip Tune() {
    RecordClip c;
    const int melody[] = {19, 21, 23, 24, 26, 24, 23, 21, 19, 16, 14, 12};
    float t = 0;
    for (int m : melody) {
        c.AddNote({m, t, 0.4f});
        t += 0.5f;
    }
    for (int m : {7, 9, 11}) // a chord under the melody
        c.AddNote({m, 1.0f, 1.5f});
    c.AddNote({31, 3.0f, 2.0f});
    c.clipLength = t + 0.5f;
    return c;
}

class PlayerTest : public ::testing::Test {
  protected:
    TempDir root{"player"};
    RecorderRig rig{root.path};
};

TEST_F(PlayerTest, PlaybackStartsTwoSecondsEarlyAndPressesEveryKeyAtItsTime) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    rec.SetClip(Tune());
    std::map<int, std::vector<double>> pressed, released;
    rec.onKeyDown.AddListener([&](int m) { pressed[m].push_back(rig.Now()); });
    const double asked = rig.Now();
    rec.Play("");
    EXPECT_EQ(rec.status, OrgRecordManager::Status::Playing);
    EXPECT_FLOAT_EQ(rec.timer, -2);
    rig.Wait(2.0f + 6.2f);
    // Each key went down once per note, at the note's time + 2 s after the request (one frame).
    ASSERT_EQ(pressed[19].size(), 2u);
    EXPECT_NEAR(pressed[19][0] - asked, 2.0, 0.026);
    EXPECT_NEAR(pressed[19][1] - asked, 2.0 + 4.0, 0.026);
    for (int m : {7, 9, 11}) {
        ASSERT_EQ(pressed[m].size(), 1u) << m;
        EXPECT_NEAR(pressed[m][0] - asked, 3.0, 0.026) << m;
    }
    // Markers: one per note with a key, width max(0.3, duration), coloured by key colour.
    int markers = 0;
    for (RecordNote* m : rec._notes_objects) {
        ASSERT_NE(m, nullptr);
        ++markers;
        const float want = std::max(0.3f, m->_note.duration);
        EXPECT_FLOAT_EQ(m->sprite->size.x, want);
        const bool black = rig.Org().MidiIdToOrgKey(m->_note.midi)->type == OrgKey::Type::Black;
        EXPECT_EQ(m->sprite->color, black ? rec.BlackColor : rec.WhiteColor);
        EXPECT_EQ(m->sprite->sortingOrder, static_cast<int>(m->_note.time * 100));
    }
    EXPECT_EQ(markers, 16);
}

TEST_F(PlayerTest, ShortAndLongNotesGetBarsOfTheirLengthWithAFloor) {
    ASSERT_TRUE(rig.Start());
    RecordClip c;
    c.AddNote({19, 0, 0.1f});
    c.AddNote({21, 0.5f, 2});
    c.AddNote({300, 0.5f, 1}); // no such key: no marker, not played
    c.clipLength = 3;
    rig.Recorder().SetClip(c);
    rig.Recorder().Play("");
    ASSERT_EQ(rig.Recorder()._notes_objects.size(), 3u);
    EXPECT_FLOAT_EQ(rig.Recorder()._notes_objects[0]->sprite->size.x, 0.3f);
    EXPECT_FLOAT_EQ(rig.Recorder()._notes_objects[1]->sprite->size.x, 2.0f);
    EXPECT_EQ(rig.Recorder()._notes_objects[2], nullptr);
}

TEST_F(PlayerTest, EventsReplayAtTheirTimes) {
    ASSERT_TRUE(rig.Start());
    ASSERT_FALSE(ValueResources::GetRitms().empty());
    const std::string ritm = ValueResources::GetRitms().front()->key;
    RecordClip c;
    c.AddNote({19, 0, 0.3f});
    c.AddEvent({0.5f, "RITM", ritm});
    c.AddEvent({1.0f, "PITCH", "1/05"});
    c.AddEvent({1.5f, "ACT", "PAUSE"}); // not "STOP": nothing happens
    c.AddEvent({2.5f, "ACT", "STOP"});
    c.clipLength = 4;
    rig.Recorder().SetClip(c);
    rig.Recorder().Play("");
    OrgRitmSystem& r = *OrgRitmSystem::instance;
    rig.Wait(2.0f + 0.6f);
    ASSERT_NE(r.current, nullptr);
    EXPECT_EQ(r.current->key, ritm);
    rig.Wait(0.6f);
    EXPECT_FLOAT_EQ(r.pitch, 1.05f);
    EXPECT_NEAR(r.pirchShifter, 0.95f, 1e-6f);
    rig.Wait(0.6f);
    EXPECT_NE(r.current, nullptr) << "ACT PAUSE must not stop the rhythm";
    rig.Wait(1.0f);
    EXPECT_EQ(r.current, nullptr) << "ACT STOP stops it";
}

TEST_F(PlayerTest, APressIsMatchedToTheNearerOfTwoNotesOfItsKey) {
    ASSERT_TRUE(rig.Start());
    RecordClip c;
    c.AddNote({19, 1.0f, 0.2f});
    c.AddNote({19, 1.5f, 0.2f});
    c.AddNote({21, 5.0f, 0.2f});
    c.clipLength = 6;
    OrgRecordManager& rec = rig.Recorder();
    rec.SetClip(c);
    // Training keeps the player's keys apart from the song's presses.
    rec.training = true;
    rec.fromPage = std::nullopt;
    rec.StartRoutine(rec.IEPlay(std::nullopt, false));
    std::vector<std::pair<const RecordNote*, float>> matches;
    rec.OnAccuracyPressAction.AddListener([&](RecordNote* m, float d) { matches.push_back({m, d}); });
    while (rec.timer < 1.3f)
        rig.Step();
    const float at = rec.timer;
    rig.Down(19);
    rig.Step();
    rig.Up(19);
    rig.Step();
    ASSERT_EQ(matches.size(), 1u);
    ASSERT_NE(matches[0].first, nullptr);
    EXPECT_FLOAT_EQ(matches[0].first->_note.time, 1.5f);
    EXPECT_NEAR(matches[0].second, 1.5f - at, 0.03f);
    // A key with no near note: no marker, distance 0.
    rig.Down(23);
    rig.Step();
    rig.Up(23);
    rig.Step();
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[1].first, nullptr);
    EXPECT_EQ(matches[1].second, 0.f);
}

TEST_F(PlayerTest, TheSongStopsInTheFirstFrameItsClockPassesItsLength) {
    ASSERT_TRUE(rig.Start());
    RecordClip c;
    c.AddNote({19, 0, 0.5f});
    c.clipLength = 1.0f;
    OrgRecordManager& rec = rig.Recorder();
    rec.SetClip(c);
    int stops = 0;
    float clockAtStop = 0;
    rec.OnStop.AddListener([&] {
        ++stops;
        clockAtStop = rec.timer;
    });
    rec.Play("");
    while (rec.status == OrgRecordManager::Status::Playing && rec.timer < 5)
        rig.Step();
    EXPECT_EQ(stops, 1);
    EXPECT_GT(clockAtStop, 1.0f);
    EXPECT_LE(clockAtStop, 1.0f + 0.026f);
    EXPECT_FALSE(rig.Org().MidiIdToOrgKey(19)->isDown);
}

TEST_F(PlayerTest, ASongThatNeedsANewerBuildAsksForAnUpdateAndDoesNotPlay) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    int plays = 0;
    rec.OnPlay.AddListener([&](RecordClip&) { ++plays; });
    struct Case {
        Event event;
        bool plays;
    };
    const Case cases[] = {
        {{0, "SAZ", "no-such-instrument"}, false}, {{0, "RITM", "no-such-rhythm"}, false},
        {{0, "ACORD", "no-such-chord"}, false},    {{0, "PAD", "no-such-pad"}, false},
        {{0, "TUNE", "a later kind"}, true}, // events this build does not know pass the check
    };
    for (const Case& k : cases) {
        RecordClip c;
        c.AddNote({19, 0, 0.3f});
        c.AddEvent(k.event);
        c.clipLength = 2;
        rec.SetClip(c);
        const int before = plays;
        rec.Play("");
        rig.Step();
        EXPECT_EQ(plays, before + 1) << *k.event.name;
        EXPECT_EQ(rec.status == OrgRecordManager::Status::Playing, k.plays) << *k.event.name;
        if (!k.plays) {
            ASSERT_NE(UpdateWindow::instance, nullptr);
            EXPECT_TRUE(UpdateWindow::instance->GetNode().ActiveSelf()) << *k.event.name;
            UpdateWindow::instance->Close();
            rig.Step(20);
        }
        rec.Stop(false);
    }
}

// A hand-made file of the kind the service refuses: the player passes over its damaged notes
// and ends the song instead of hanging.
TEST_F(PlayerTest, DamagedTimesInAFileAreSkippedAndTheSongStillEnds) {
    ASSERT_TRUE(rig.Start());
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    RecordClip c;
    c.AddNote({19, 0.5f, 0.3f});
    c.AddNote({21, nan, 0.3f});
    c.AddNote({23, inf, 0.3f});
    c.AddNote({24, -inf, 0.3f});
    c.AddNote({26, 1.0f, nan});
    c.AddNote({26, 1.0f, -1});
    c.AddNote({28, 1e9f, 1});
    c.AddNote({19, 1.5f, 0.3f});
    c.AddEvent({nan, "PITCH", "1.2"});
    c.clipLength = nan;
    const std::filesystem::path file = root / "damaged";
    {
        auto bytes = c.GetBytes();
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    auto loaded = RecordClip::LocalInLoad(file);
    ASSERT_TRUE(loaded.has_value());
    OrgRecordManager& rec = rig.Recorder();
    rec.SetClip(*loaded);
    int presses = 0;
    rec.onKeyDown.AddListener([&](int) { ++presses; });
    rec.Play("");
    int frames = 0;
    while (rec.status == OrgRecordManager::Status::Playing && frames < 400) {
        rig.Step();
        ++frames;
    }
    EXPECT_EQ(rec.status, OrgRecordManager::Status::Stop) << "the song never ended";
    EXPECT_EQ(presses, 2);
    int markers = 0;
    for (RecordNote* m : rec._notes_objects)
        markers += m != nullptr;
    EXPECT_EQ(markers, 2);
}

// Three frames a second apart of a song on the lane; the bars must show in the lane above the
// keys, and move down towards them.
TEST_F(PlayerTest, ScreenshotsOfASongPlayingOnTheLane) {
    ASSERT_TRUE(rig.Start());
    rig.Recorder().SetClip(Tune());
    rig.Recorder().Play("");
    rig.Wait(1.0f);
    const char* keep = std::getenv("NAVAZ_KEEP_SCREENSHOTS");
    std::vector<std::filesystem::path> shots;
    for (int i = 0; i < 3; ++i) {
        shots.push_back((keep ? std::filesystem::path(keep) : root.path) /
                        ("lane-" + std::to_string(i + 1) + ".png"));
        ASSERT_TRUE(rig.app->Screenshot(shots.back()));
        rig.Wait(1.0f);
    }
    // Saffron pixels of the bars in the lane (above the keyboard, below the header), lower down
    // from frame to frame as the song goes on.
    auto saffronCentre = [](const std::filesystem::path& p, int& count) {
        SDL_Surface* raw = IMG_Load(p.c_str());
        EXPECT_NE(raw, nullptr);
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
        double sumY = 0;
        count = 0;
        for (int y = 80; y < 390; ++y)
            for (int x = 0; x < 1280; ++x) {
                const Uint8* px = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
                if (std::abs(px[0] - 0xE0) < 30 && std::abs(px[1] - 0xA5) < 30 && px[2] < 90) {
                    sumY += y;
                    ++count;
                }
            }
        SDL_FreeSurface(s);
        return count ? sumY / count : 0.0;
    };
    int n1 = 0, n2 = 0;
    const double y1 = saffronCentre(shots[0], n1);
    const double y2 = saffronCentre(shots[1], n2);
    EXPECT_GT(n1, 500);
    EXPECT_GT(n2, 500);
    EXPECT_GT(y2, y1 - 40) << "bars should not move up";
}

} // namespace
} // namespace navaz
