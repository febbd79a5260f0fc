#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/ServiceRegistry.h"
#include "recording/RecordClip.h"

namespace fs = std::filesystem;
using navaz::RecordClip;

namespace {

class SongFolder : public ::testing::Test {
  protected:
    fs::path data;
    base::ServiceRegistry services;
    void SetUp() override {
        char pattern[] = "/tmp/navaz-songs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        data = pattern;
        services.Emplace<RecordClip::Wiring>().dataFolder = data;
    }
    void TearDown() override { fs::remove_all(data); }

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
    ASSERT_TRUE(RecordClip::SaveInLocal(clip));
    EXPECT_GT(clip.localDateTime.time_since_epoch().count(), 0);
    const fs::path file = RecordClip::LocalFolder() / clip.localFileId;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

    auto loaded = RecordClip::LocalInLoad(file);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->SameSong(clip));
    EXPECT_EQ(loaded->localFileId, file.string());
    EXPECT_FALSE(loaded->asOnlineClip);
    EXPECT_GT(loaded->localDateTime.time_since_epoch().count(), 0);

    int deleted = 0;
    loaded->onDeleted.Subscribe([&] { ++deleted; });
    EXPECT_TRUE(RecordClip::RemoveInLocal(*loaded));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(RecordClip::RemoveInLocal(*loaded));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(RecordClip::LocalInLoad(file));
}

TEST_F(SongFolder, ExistingFileIsNeverOverwritten) {
    RecordClip first = Recording("A");
    ASSERT_TRUE(RecordClip::SaveInLocal(first));
    const fs::path file = RecordClip::LocalFolder() / "A";
    const auto before = fs::file_size(file);
    RecordClip second = Recording("A");
    second.AddNote({30, 2.0f, 1.0f});
    EXPECT_FALSE(RecordClip::SaveInLocal(second));
    EXPECT_EQ(fs::file_size(file), before);
    EXPECT_EQ(RecordClip::LocalInLoad(file)->notes.size(), 2u);
}

TEST_F(SongFolder, FreshRecordingHasNoFileToRemove) {
    RecordClip clip = Recording("B");
    ASSERT_TRUE(RecordClip::SaveInLocal(clip));
    int deleted = 0;
    clip.onDeleted.Subscribe([&] { ++deleted; });
    EXPECT_FALSE(RecordClip::RemoveInLocal(clip)); // a bare name, not a path
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(fs::exists(RecordClip::LocalFolder() / "B"));
}

TEST_F(SongFolder, BrokenFilesLoadAsNothingAndStay) {
    fs::create_directories(RecordClip::LocalFolder());
    const fs::path broken = RecordClip::LocalFolder() / "broken";
    std::ofstream(broken) << "not a song";
    EXPECT_FALSE(RecordClip::LocalInLoad(broken));
    EXPECT_TRUE(fs::exists(broken));
    EXPECT_FALSE(RecordClip::LocalInLoad(RecordClip::LocalFolder())); // a folder
    EXPECT_FALSE(RecordClip::LocalInLoad(RecordClip::LocalFolder() / "missing"));
}

TEST_F(SongFolder, ListingSkipsTemporaryFilesAndFolders) {
    RecordClip a = Recording("A"), b = Recording("B");
    ASSERT_TRUE(RecordClip::SaveInLocal(a));
    ASSERT_TRUE(RecordClip::SaveInLocal(b));
    std::ofstream(RecordClip::LocalFolder() / "C.tmp") << "half";
    fs::create_directory(RecordClip::LocalFolder() / "sub");
    auto files = RecordClip::ListLocal();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<fs::path>{RecordClip::LocalFolder() / "A", RecordClip::LocalFolder() / "B"}));
}

TEST_F(SongFolder, FailedWriteLeavesNoHalfSong) {
    // The temporary name is taken by a folder, so the write fails before anything reaches the
    // song's own name.
    fs::create_directories(RecordClip::LocalFolder() / "C.tmp");
    RecordClip clip = Recording("C");
    EXPECT_THROW(RecordClip::SaveInLocal(clip), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(RecordClip::LocalFolder() / "C"));
    RecordClip path = Recording("../escape");
    EXPECT_THROW(RecordClip::SaveInLocal(path), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(data / "escape"));
}
