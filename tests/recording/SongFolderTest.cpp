/*
 * Exercises saving, loading, listing and removing songs as files in a local folder. The fixture
 * points RecordClip's wiring at a temporary data folder, and RecordClip's static functions then
 * work below it. Recording builds a small clip under a chosen file id, and Save turns the three
 * outcomes of SaveInLocal into text. A saved clip keeps its bare id while a loaded one carries its
 * full path, and removal depends on that path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/ServiceRegistry.h"
#include "common/TempDir.h"
#include "recording/RecordClip.h"

namespace fs = std::filesystem;
using navaz::RecordClip;

namespace {

class SongFolder : public ::testing::Test {
  protected:
    TempDir data{"songs"};
    base::ServiceRegistry services;
    // RecordClip's file functions are static and take no folder, so the wiring must be registered
    // before a test body calls them. Each test runs on a fixture object of its own and so starts
    // with its own services.
    void SetUp() override { services.Emplace<RecordClip::Wiring>().dataFolder = data.path; }

    // What SaveInLocal did: "saved", "exists", or "failed: " and why.
    static std::string Save(RecordClip& clip) {
        // An error and a refusal are different results: an existing file is a success holding
        // false, not an error.
        const auto saved = RecordClip::SaveInLocal(clip);
        if (!saved.Ok()) return "failed: " + saved.Error().message;
        return *saved ? "saved" : "exists";
    }

    // Holds two notes, the count by which the overwrite test recognises the first recording.
    static RecordClip Recording(const std::string& id) {
        RecordClip clip;
        clip.localFileId = id;
        clip.clipLength = 4.0f;
        clip.AddNote({19, 0.0f, 0.5f});
        clip.AddNote({21, 1.0f, 0.5f});
        clip.AddEvent({0.0f, "SAZ", "piano"});
        return clip;
    }
};

} // namespace

TEST_F(SongFolder, SaveLoadRemove) {
    RecordClip clip = Recording("900150983CD24FB0D6963F7D28E17F72");
    ASSERT_EQ(Save(clip), "saved");
    // Saving stamps the time on the clip passed in, which had the epoch value before.
    EXPECT_GT(clip.localDateTime.time_since_epoch().count(), 0);
    const fs::path file = RecordClip::LocalFolder() / clip.localFileId;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask removes the file type bits; what remains must be read and write for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

    auto loaded = RecordClip::LocalInLoad(file);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->SameSong(clip));
    // Loading sets the id to the whole path, unlike the bare name it was saved under.
    // RemoveInLocal relies on this to find the file.
    EXPECT_EQ(loaded->localFileId, file.string());
    EXPECT_FALSE(loaded->asOnlineClip);
    EXPECT_GT(loaded->localDateTime.time_since_epoch().count(), 0);

    int deleted = 0;
    loaded->onDeleted.Subscribe([&] { ++deleted; });
    EXPECT_TRUE(RecordClip::RemoveInLocal(*loaded));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(fs::exists(file));
    // The file is gone by now, so the second call reports false and does not raise onDeleted
    // again.
    EXPECT_FALSE(RecordClip::RemoveInLocal(*loaded));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(RecordClip::LocalInLoad(file));
}

TEST_F(SongFolder, ExistingFileIsNeverOverwritten) {
    RecordClip first = Recording("A");
    ASSERT_EQ(Save(first), "saved");
    const fs::path file = RecordClip::LocalFolder() / "A";
    const auto before = fs::file_size(file);
    RecordClip second = Recording("A");
    // A third note makes this recording larger than the first, so overwriting would show in both
    // the file size and the note count.
    second.AddNote({30, 2.0f, 1.0f});
    EXPECT_EQ(Save(second), "exists");
    EXPECT_EQ(fs::file_size(file), before);
    EXPECT_EQ(RecordClip::LocalInLoad(file)->notes.size(), 2u);
}

TEST_F(SongFolder, FreshRecordingHasNoFileToRemove) {
    RecordClip clip = Recording("B");
    ASSERT_EQ(Save(clip), "saved");
    int deleted = 0;
    clip.onDeleted.Subscribe([&] { ++deleted; });
    EXPECT_FALSE(RecordClip::RemoveInLocal(clip)); // a bare name, not a path
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(fs::exists(RecordClip::LocalFolder() / "B"));
}

TEST_F(SongFolder, BrokenFilesLoadAsNothingAndStay) {
    fs::create_directories(RecordClip::LocalFolder());
    const fs::path broken = RecordClip::LocalFolder() / "broken";
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // it is loaded.
    std::ofstream(broken) << "not a song";
    EXPECT_FALSE(RecordClip::LocalInLoad(broken));
    EXPECT_TRUE(fs::exists(broken));
    EXPECT_FALSE(RecordClip::LocalInLoad(RecordClip::LocalFolder())); // a folder
    EXPECT_FALSE(RecordClip::LocalInLoad(RecordClip::LocalFolder() / "missing"));
}

TEST_F(SongFolder, ListingSkipsTemporaryFilesAndFolders) {
    RecordClip a = Recording("A"), b = Recording("B");
    ASSERT_EQ(Save(a), "saved");
    ASSERT_EQ(Save(b), "saved");
    std::ofstream(RecordClip::LocalFolder() / "C.tmp") << "half";
    fs::create_directory(RecordClip::LocalFolder() / "sub");
    auto files = RecordClip::ListLocal();
    // Sorted so that the comparison does not depend on the order in which the folder is listed.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<fs::path>{RecordClip::LocalFolder() / "A", RecordClip::LocalFolder() / "B"}));
}

TEST_F(SongFolder, FailedWriteLeavesNoHalfSongAndIsReportedNotThrown) {
    // The temporary name is taken by a folder, so the write fails before anything reaches the
    // song's own name.
    fs::create_directories(RecordClip::LocalFolder() / "C.tmp");
    RecordClip clip = Recording("C");
    const auto failed = RecordClip::SaveInLocal(clip);
    ASSERT_FALSE(failed.Ok());
    EXPECT_EQ(failed.Error().kind, base::ErrorKind::Io);
    EXPECT_NE(failed.Error().message.find("cannot write the song file"), std::string::npos);
    EXPECT_FALSE(fs::exists(RecordClip::LocalFolder() / "C"));
    // A failed save leaves the clip's time at the epoch, so the clip does not look saved.
    EXPECT_EQ(clip.localDateTime.time_since_epoch().count(), 0);
    // A name that leads out of the song folder is refused as Invalid rather than as a write error,
    // and nothing appears one level up.
    RecordClip path = Recording("../escape");
    const auto escaped = RecordClip::SaveInLocal(path);
    ASSERT_FALSE(escaped.Ok());
    EXPECT_EQ(escaped.Error().kind, base::ErrorKind::Invalid);
    EXPECT_FALSE(fs::exists(data / "escape"));

    // A song folder that cannot be made.
    fs::remove_all(RecordClip::LocalFolder());
    std::ofstream(RecordClip::LocalFolder()) << "a file where the folder belongs";
    RecordClip blocked = Recording("D");
    // Searching backwards from position 0 can match at the very start alone, so this tests for the
    // prefix.
    EXPECT_EQ(Save(blocked).rfind("failed: cannot create the song folder", 0), 0u) << Save(blocked);
}
