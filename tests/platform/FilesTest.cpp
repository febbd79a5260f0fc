/*
 * Checks the desktop file layer and the device built on it: where the folders come from, which
 * names are accepted inside a folder, whole-file reads and writes, and the stored device id. The
 * tests work on real files below a temporary folder, passed in as overrides, and the fixture
 * restores the environment variables afterwards. Several tests make a write fail or run against
 * another one, and expect the old or one complete new content with no temporary file beside it.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "common/TempDir.h"
#include "platform/Device.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, and the XDG variables set for the test only.
class FilesTest : public ::testing::Test {
  protected:
    // Records the variables before a test can change them; TearDown puts them back even when an
    // assertion ends the test early.
    void SetUp() override {
        Save("XDG_DATA_HOME");
        Save("XDG_CACHE_HOME");
        Save("HOME");
    }
    void TearDown() override {
        for (auto& [name, value] : saved) {
            // A variable that was unset is unset again. Setting it to an empty text would be a
            // different state.
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // The value is copied at once, since a later setenv may invalidate the pointer from getenv.
    void Save(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // Sends all three folders below the temporary root, so these tests never touch the user's own
    // files.
    platform::FolderSettings Overrides() { return {root / "data", root / "cache", root / "assets"}; }

    TempDir root{"files"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::ostringstream logText;
    // Declared after logText, which it writes into, so it is destroyed first.
    platform::StreamLog log{logText};
};

TEST_F(FilesTest, FoldersComeFromXdgHomeOrOverrides) {
    struct Case {
        const char* what;
        const char* xdgData;
        const char* xdgCache;
        platform::FolderSettings overrides;
        fs::path data;
        fs::path cache;
    };
    // Paths from the environment or HOME get "navaz" appended, while overrides are used exactly as
    // given. The third row has a relative path and an empty text, and both fall back to HOME.
    const Case cases[] = {
        {"xdg set", "/x/data", "/x/cache", {}, "/x/data/navaz", "/x/cache/navaz"},
        {"xdg unset uses home", nullptr, nullptr, {}, "/home/p/.local/share/navaz", "/home/p/.cache/navaz"},
        {"relative xdg is ignored", "rel/data", "", {}, "/home/p/.local/share/navaz", "/home/p/.cache/navaz"},
        {"flags win", "/x/data", "/x/cache", {"/f/d", "/f/c", {}}, "/f/d", "/f/c"},
    };
    ::setenv("HOME", "/home/p", 1);
    // Each row sets or unsets both variables, so none keeps a value from the row before.
    for (const Case& c : cases) {
        if (c.xdgData)
            ::setenv("XDG_DATA_HOME", c.xdgData, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        if (c.xdgCache)
            ::setenv("XDG_CACHE_HOME", c.xdgCache, 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        platform::FolderSettings r = platform::ResolveFolders(c.overrides);
        EXPECT_EQ(r.dataDir, c.data) << c.what;
        EXPECT_EQ(r.cacheDir, c.cache) << c.what;
        EXPECT_FALSE(r.assetsDir.empty()) << c.what;
    }
}

TEST(SafeChild, RefusesNamesThatCouldLeaveTheFolder) {
    const fs::path cache = "/c";
    struct Case {
        std::string name;
        bool ok;
    };
    // "..hidden" is an ordinary name, as only ".." itself means the parent. The backslash is
    // refused although Linux allows it in names. The name with a zero byte needs its length of 3,
    // or the literal would end after "a". 256 letters are one more than the usual 255-byte limit
    // of a file name.
    const Case cases[] = {{"cache_1a2b", true},
                          {"song 12.bytes", true},
                          {"\u0622\u0647\u0646\u06AF", true},
                          {"..hidden", true},
                          {"", false},
                          {".", false},
                          {"..", false},
                          {"../gs.sv", false},
                          {"a/b", false},
                          {"a\\b", false},
                          {std::string("a\0b", 3), false},
                          {std::string(256, 'x'), false},
                          {"/etc/passwd", false}};
    for (const Case& c : cases) {
        auto p = platform::SafeChild(cache, c.name);
        EXPECT_EQ(p.has_value(), c.ok) << c.name;
        if (p) {
            EXPECT_EQ(p->parent_path(), cache) << c.name;
        }
    }
}

TEST_F(FilesTest, WholeFileOperations) {
    platform::DesktopFiles files(Overrides(), log);
    ASSERT_TRUE(files.Ready());
    EXPECT_TRUE(fs::is_directory(root / "data"));
    EXPECT_TRUE(fs::is_directory(root / "cache"));

    const fs::path song = files.DataPath() / "localSongs" / "a.song";
    EXPECT_FALSE(files.Exists(song));
    // A missing file gives no value, which a caller can tell from an empty file.
    EXPECT_FALSE(files.ReadAll(song).has_value());

    // The length is given because the text starts with a zero byte: two control bytes, four
    // letters and 0xFF make 7.
    std::string bytes("\0\x01song\xFF", 7);
    ASSERT_TRUE(files.WriteAll(song, bytes)); // creates the folder on the way
    EXPECT_EQ(files.ReadAll(song), bytes);
    ASSERT_TRUE(files.WriteAll(files.DataPath() / "localSongs" / "b.song", "b"));
    // The names come without their folder and are expected in alphabetical order.
    EXPECT_EQ(files.List(files.DataPath() / "localSongs"), (std::vector<std::string>{"a.song", "b.song"}));
    EXPECT_TRUE(files.List(files.DataPath() / "missing").empty());

    // Owner-only: saves and songs are the player's own.
    struct stat st {};
    ASSERT_EQ(::stat(song.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto created = files.CreationTime(song);
    auto written = files.LastWriteTime(song);
    ASSERT_TRUE(created && written);
    auto now = std::chrono::system_clock::now();
    EXPECT_LT(std::chrono::abs(now - *written), std::chrono::minutes(1));
    // Creation may not lie after the last write, with a second of slack.
    EXPECT_LE(*created, *written + std::chrono::seconds(1));

    ASSERT_TRUE(files.Delete(song));
    EXPECT_FALSE(files.Exists(song));
    EXPECT_TRUE(files.Delete(song)) << "deleting what is gone is fine";
    EXPECT_FALSE(files.CreationTime(song).has_value());
}

// A write that breaks off must leave the previous content, remove its temporary file and log the
// failure.
TEST_F(FilesTest, WriteThatFailsHalfwayKeepsThePreviousFile) {
    platform::DesktopFiles files(Overrides(), log);
    const fs::path save = files.DataPath() / "gs.sv";
    ASSERT_TRUE(files.WriteAll(save, "old save"));
    // A full disk, as far as this process can tell: files may not grow beyond 16 bytes.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ turns the limit into a failed write instead of the end of the process. The
    // former handler is kept to be restored.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 4096 bytes against a limit of 16: the write begins and cannot finish. The limit is lifted
    // again before anything is checked.
    const bool written = files.WriteAll(save, std::string(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(files.ReadAll(save), "old save");
    EXPECT_EQ(files.List(files.DataPath()), std::vector<std::string>{"gs.sv"}) << "no temporary file is left";
    EXPECT_NE(logText.str().find("write"), std::string::npos);
}

TEST_F(FilesTest, WorkersWritingOneFileLeaveOneWholeWrite) {
    platform::DesktopFiles files(Overrides(), log);
    const fs::path cached = files.CachePath() / "answer.json";
    // Each text repeats one letter, so a file mixed from two writes equals neither of them.
    const std::string a(256 * 1024, 'a'), b(256 * 1024, 'b');
    std::atomic<int> failures{0};
    // Both threads count into an atomic, and the total is checked after they have joined.
    auto writer = [&](const std::string& bytes) {
        for (int i = 0; i < 40; ++i)
            if (!files.WriteAll(cached, bytes)) ++failures;
    };
    std::thread first(writer, std::cref(a)), second(writer, std::cref(b));
    first.join();
    second.join();
    // Neither writer may make the other fail, as could happen if they shared one temporary file.
    EXPECT_EQ(failures.load(), 0);
    const auto text = files.ReadAll(cached);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(*text == a || *text == b) << "a mix of two writes, " << text->size() << " bytes";
    EXPECT_EQ(files.List(files.CachePath()), std::vector<std::string>{"answer.json"});
}

TEST_F(FilesTest, WriteIntoAFolderPathFailsWithoutHarm) {
    platform::DesktopFiles files(Overrides(), log);
    fs::create_directories(files.DataPath() / "taken");
    // The target is a folder, which a file cannot replace. The call has to report that and leave
    // the folder as it is.
    EXPECT_FALSE(files.WriteAll(files.DataPath() / "taken", "x"));
    EXPECT_TRUE(fs::is_directory(files.DataPath() / "taken"));
    EXPECT_FALSE(files.ReadAll(files.DataPath() / "taken").has_value());
    // No temporary files are left behind.
    EXPECT_EQ(files.List(files.DataPath()), std::vector<std::string>{"taken"});
}

TEST_F(FilesTest, DeviceIdIsStableAcrossRunsAndRepairedWhenDamaged) {
    std::string first;
    {
        // Each block builds new objects on the same folder, as a new run would, so an equal id
        // must have come from disk.
        platform::DesktopFiles files(Overrides(), log);
        platform::DesktopDevice device(files, log);
        first = device.DeviceUniqueIdentifier();
        EXPECT_EQ(first.size(), 32u);
        EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    {
        platform::DesktopFiles files(Overrides(), log);
        platform::DesktopDevice device(files, log);
        EXPECT_EQ(device.DeviceUniqueIdentifier(), first);
    }
    {
        platform::DesktopFiles files(Overrides(), log);
        platform::DesktopDevice other(files, log);
        EXPECT_EQ(other.DeviceUniqueIdentifier(), first);
        // Another install (another data folder) is another device.
        platform::DesktopFiles elsewhere({root / "data2", root / "cache2", {}}, log);
        // The second set of folders has no id file, so a new id is made there.
        EXPECT_NE(platform::DesktopDevice(elsewhere, log).DeviceUniqueIdentifier(), first);
    }
    {
        platform::DesktopFiles files(Overrides(), log);
        // The text is not 32 hexadecimal digits. The device has to make a new id and write it over
        // the damaged file, with a line feed at the end.
        ASSERT_TRUE(files.WriteAll(files.DataPath() / platform::DesktopDevice::IdFileName, "not an id"));
        platform::DesktopDevice device(files, log);
        EXPECT_EQ(device.DeviceUniqueIdentifier().size(), 32u);
        // Asked again, the device has to give the id it has just stored; the comparison with the
        // file below depends on that.
        EXPECT_NE(device.DeviceUniqueIdentifier(), first);
        EXPECT_EQ(files.ReadAll(files.DataPath() / platform::DesktopDevice::IdFileName),
                  device.DeviceUniqueIdentifier() + "\n");
    }
}

TEST_F(FilesTest, DeviceFacts) {
    platform::DesktopFiles files(Overrides(), log);
    platform::DesktopDevice device(files, log);
    EXPECT_EQ(device.TargetFrameRate(), 40);
    device.SetTargetFrameRate(60);
    EXPECT_EQ(device.TargetFrameRate(), 60);
    // 0 is not taken as a rate but brings back the default of 40.
    device.SetTargetFrameRate(0);
    EXPECT_EQ(device.TargetFrameRate(), 40);
    EXPECT_EQ(device.ScreenWidth(), 1280);
    EXPECT_FALSE(device.AppVersion().empty());
    EXPECT_EQ(device.PlatformName(), "Linux");
    device.SetKeepAwake(true);
    EXPECT_TRUE(device.KeepAwake());
}

} // namespace
