// The recorder on the whole app: takes recorded with real touches, their opening and closing
// events, the limits and their messages, a held key at the stop, the longest take, a take that
// survives a restart, and a take whose file cannot be written.
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>

#include "RecorderRig.h"
#include "accompaniment/OrgRitmSystem.h"
#include "persistence/ValueResources.h"
#include "recording/RecorderTexts.h"

namespace navaz {
namespace {

using testing::RecorderRig;
using Status = OrgRecordManager::Status;
namespace texts = recorder_texts;

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const RecordClip::Event* FindEvent(const RecordClip& c, std::string_view name, size_t nth = 0) {
    for (const auto& e : c.events)
        if (RecordClip::TextOf(e.name) == name && nth-- == 0) return &e;
    return nullptr;
}

class RecorderTest : public ::testing::Test {
  protected:
    // Sixteen notes, a chord among them: 16 × 0.3 s, about 5 seconds.
    void PlayTune() {
        for (int i = 0; i < 14; ++i)
            rig.Note(i % 2 ? 19 : 21);
        rig.Down(19, 1);
        rig.Down(23, 2);
        rig.Down(26, 3);
        rig.Wait(0.5f);
        rig.Up(19, 1);
        rig.Up(23, 2);
        rig.Up(26, 3);
        rig.Step();
    }
    void TapRecord() {
        rig.Tap("Canvas/Pages/Game/Hud/RecorderCard/RecordButton");
        rig.Step();
    }

    TempDir root{"recorder"};
    RecorderRig rig{root.path};
};

TEST_F(RecorderTest, ATakeCountsFromItsFirstKeyAndEndsWithTheStop) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    TapRecord();
    ASSERT_EQ(rec.status, Status::Recording);
    rig.Wait(5); // silence before the first key is not part of the song
    PlayTune();
    rig.Wait(5);
    TapRecord();
    EXPECT_EQ(rec.status, Status::Stop);
    const RecordClip& c = rec.currentClip;
    ASSERT_EQ(c.notes.size(), 17u);
    float first = 1e9f;
    for (const auto& n : c.notes)
        first = std::min(first, n.time);
    EXPECT_FLOAT_EQ(first, 0);
    // The chord: three notes pressed in one frame share their time.
    const auto& last3 = std::vector(c.notes.end() - 3, c.notes.end());
    EXPECT_EQ(last3[0].time, last3[1].time);
    EXPECT_EQ(last3[1].time, last3[2].time);
    EXPECT_NEAR(last3[0].duration, 0.5f, 0.03f);
    // Opening events at 0, in order, then the final stop at the end.
    ASSERT_GE(c.events.size(), 3u);
    EXPECT_EQ(*c.events[0].name, "KEYSCROLL");
    EXPECT_EQ(*c.events[1].name, "SAZ");
    EXPECT_EQ(*c.events[1].value, rig.Org().currentProfile->key);
    EXPECT_EQ(c.events[0].time, 0);
    EXPECT_EQ(c.events[1].time, 0);
    EXPECT_EQ(*c.events.back().name, "ACT");
    EXPECT_EQ(*c.events.back().value, "STOP");
    EXPECT_FLOAT_EQ(c.events.back().time, c.clipLength);
    EXPECT_NEAR(c.clipLength, rec.timer - 5.0f, 0.08f);
    // Saved in the song folder under its MD5 name, with the message.
    auto files = rig.SongFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), c.localFileId);
    EXPECT_EQ(c.localFileId.size(), 32u);
    EXPECT_TRUE(rig.Toasted(texts::saved));
    EXPECT_EQ(ReadFile(files[0]), c.GetBytes());
}

TEST_F(RecorderTest, WithARhythmRunningTheClockStartsAtTheRecordButton) {
    ASSERT_TRUE(rig.Start());
    ASSERT_FALSE(ValueResources::GetRitms().empty());
    OrgRitmSystem::Play(ValueResources::GetRitms().front());
    rig.Wait(1);
    OrgRecordManager& rec = rig.Recorder();
    TapRecord();
    const RecordClip::Event* ritm = FindEvent(rec.currentClip, "RITM");
    ASSERT_NE(ritm, nullptr);
    EXPECT_EQ(ritm->time, 0);
    rig.Wait(2);
    rig.Note(19);
    ASSERT_EQ(rec.currentClip.notes.size(), 1u);
    // Tap, frame, then two seconds: the first key lands about 2 s in.
    EXPECT_NEAR(rec.currentClip.notes[0].time, 2.0f, 0.06f);
}

TEST_F(RecorderTest, ShortOrSparseTakesAreDroppedWithTheirMessage) {
    ASSERT_TRUE(rig.Start());
    struct Case {
        float seconds;
        int notes;
        const char* message;
        bool saved;
    };
    const Case cases[] = {
        {9.9f, 40, texts::tooShort, false},
        {12, 14, texts::tooFewNotes, false},
        {5, 3, texts::tooFewNotes, false}, // both: the note count's message wins
        {12, 15, texts::saved, true},
    };
    OrgRecordManager& rec = rig.Recorder();
    size_t files = 0;
    for (const Case& k : cases) {
        rec.Record();
        ASSERT_EQ(rec.status, Status::Recording);
        // Notes straight through the key link, 5 frames each, then rest until the time is up.
        for (int i = 0; i < k.notes; ++i) {
            rec.OnKeyDown(19, true);
            rig.Step(2);
            rec.OnUpKey(19);
            rig.Step();
        }
        while (rec.timer + 0.001f < k.seconds)
            rig.Step();
        rec.Record();
        EXPECT_EQ(rec.status, Status::Stop);
        EXPECT_TRUE(rig.Toasted(k.message)) << k.seconds << " s, " << k.notes << " notes";
        files += k.saved;
        EXPECT_EQ(rig.SongFiles().size(), files) << k.seconds << " s, " << k.notes << " notes";
        rig.Wait(3.5f); // the toast goes
    }
}

TEST_F(RecorderTest, AKeyHeldAtTheStopIsRecordedUpToTheStop) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    TapRecord();
    for (int i = 0; i < 15; ++i)
        rig.Note(21);
    rig.Down(26, 4);
    rig.Wait(7);
    const float pressedAt = rec.timer - 7;
    TapRecord();
    const auto& notes = rec.currentClip.notes;
    ASSERT_EQ(notes.size(), 16u);
    EXPECT_EQ(notes.back().midi, 26);
    EXPECT_NEAR(notes.back().time + notes.back().duration, rec.currentClip.clipLength, 0.03f);
    EXPECT_NEAR(notes.back().duration, 7.0f, 0.06f);
    (void)pressedAt;
    rig.Up(26, 4);
    rig.Step();
}

TEST_F(RecorderTest, TheLongestTakeStopsAndSavesByItself) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    rec.maxRecordClipLenght = 12;
    TapRecord();
    for (int i = 0; i < 20; ++i)
        rig.Note(19);
    rig.Wait(7);
    EXPECT_EQ(rec.status, Status::Stop);
    EXPECT_EQ(rig.SongFiles().size(), 1u);
    EXPECT_TRUE(rig.Toasted(texts::saved));
}

TEST_F(RecorderTest, BelowLevelTwoTheRecordButtonOnlyExplains) {
    ASSERT_TRUE(rig.Start(1));
    TapRecord();
    EXPECT_EQ(rig.Recorder().status, Status::Stop);
    EXPECT_TRUE(rig.Toasted(texts::levelLocked));
}

TEST_F(RecorderTest, ScrollingTheKeyboardWhileASongPlaysAddsNothing) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    RecordClip c;
    c.AddNote({19, 0, 0.3f});
    c.clipLength = 3;
    rec.SetClip(c);
    rec.Play("");
    rec.OnChangeKeyboardScroll(0.7f);
    rec.OnSetPitch(1.2f);
    EXPECT_TRUE(rec.currentClip.events.empty());
}

// The take is on disk, byte for byte, and a new app finds it.
TEST_F(RecorderTest, ATakeSurvivesARestartByteForByte) {
    std::vector<uint8_t> bytes;
    std::string name;
    {
        ASSERT_TRUE(rig.Start());
        TapRecord();
        PlayTune();
        rig.Wait(6);
        TapRecord();
        bytes = rig.Recorder().currentClip.GetBytes();
        name = rig.Recorder().currentClip.localFileId;
        rig.app.reset();
    }
    RecorderRig again(root.path);
    ASSERT_TRUE(again.Start());
    auto files = again.SongFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), name);
    EXPECT_EQ(ReadFile(files[0]), bytes);
    auto loaded = RecordClip::LocalInLoad(files[0]);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetBytes(), bytes);
    EXPECT_EQ(loaded->notes.size(), 17u);
}

// A full disk, made by a file-size limit: the song folder is left as it was and the player is
// told; the take stays in hand.
TEST_F(RecorderTest, ATakeThatCannotBeWrittenLeavesTheFolderAsItWasAndSaysSo) {
    ASSERT_TRUE(rig.Start());
    OrgRecordManager& rec = rig.Recorder();
    // One earlier song in the folder.
    TapRecord();
    PlayTune();
    rig.Wait(6);
    TapRecord();
    const auto before = rig.SongFiles();
    ASSERT_EQ(before.size(), 1u);
    const auto beforeBytes = ReadFile(before[0]);
    rig.Wait(3.5f);
    // The play button of the saved take stands where the record button was; put it aside.
    rig.Tap("Canvas/Pages/Game/Hud/RecorderCard/DismissButton");
    rig.Step();

    TapRecord();
    PlayTune();
    rig.Wait(6);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    tight.rlim_cur = 64; // far below a song
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    TapRecord();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(rec.status, Status::Stop);
    EXPECT_TRUE(rig.Toasted(texts::saveFailed));
    EXPECT_FALSE(rig.Toasted(texts::saved));
    EXPECT_EQ(rig.SongFiles(), before);
    EXPECT_EQ(ReadFile(before[0]), beforeBytes);
    EXPECT_EQ(rec.currentClip.notes.size(), 17u) << "the take is still in hand";
}

} // namespace
} // namespace navaz
