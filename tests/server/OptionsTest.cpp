// The service's command line: where the API key comes from, and the admin commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "Options.h"
#include "common/TempDir.h"

namespace service {
namespace {

// Feeds argument lists to Options::Parse and checks either the options it returns or the error
// text it fills in. The fixture clears both environment variables before a test, so a key set in
// the developer's own shell can't change the outcome, and clears the key again afterwards because
// one test sets it. Key files go into a temporary folder held by the fixture object, and
// GoogleTest builds a new fixture for each test.
class OptionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv("NAVAZ_API_KEY");
        ::unsetenv("NAVAZ_POSTGRES");
    }
    void TearDown() override { ::unsetenv("NAVAZ_API_KEY"); }
    // A key file with the given text and mode.
    std::string KeyFile(const std::string& name, const std::string& text, mode_t mode) {
        const auto path = dir / name;
        // The stream is a temporary, so the text is flushed and the file closed at the end of this
        // statement, before the mode changes and before a caller parses the file.
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path.string();
    }
    TempDir dir{"options"};
};

TEST_F(OptionsTest, TheKeyComesFromAFileOnlyItsOwnerMayRead) {
    struct Case {
        std::string text;
        mode_t mode;
        const char* key;   // the key read, or null when refused
        const char* error; // the start of the refusal
    };
    // The third case shows that only the first line counts and that its trailing blank and
    // carriage return are dropped. Of the modes, 0640 passes, while 0660 (group may write) and
    // 0644 (others may read) are refused.
    const Case cases[] = {
        {"3f9a0c\n", 0600, "3f9a0c", ""},
        {"3f9a0c", 0400, "3f9a0c", ""},
        {"3f9a0c \r\nsecond line\n", 0600, "3f9a0c", ""},
        // Readable by the service's group only: the unit's root:navaz-service 0640 way.
        {"3f9a0c\n", 0640, "3f9a0c", ""},
        {"3f9a0c\n", 0644, nullptr, "the API key file"},
        {"3f9a0c\n", 0660, nullptr, "the API key file"},
        {"\n", 0600, nullptr, "the API key file"},
        {"", 0600, nullptr, "the API key file"},
        {"key with space\n", 0600, nullptr, "the API key file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own name (key0, key1 and so on), since a file left at mode 0400 could
        // not be opened for writing again by an ordinary user.
        const std::string file = KeyFile("key" + std::to_string(n++), c.text, c.mode);
        std::string error;
        auto options = Options::Parse({"--api-key-file", file}, error);
        if (c.key) {
            ASSERT_TRUE(options) << error;
            EXPECT_EQ(options->service.apiKey, c.key);
        } else {
            EXPECT_FALSE(options) << file;
            // Searching backwards from position 0 can only match at the very start, so this is a
            // "starts with" check.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_EQ(error.find("3f9a0c"), std::string::npos) << "the key is never shown: " << error;
        }
    }
    std::string error;
    EXPECT_FALSE(Options::Parse({"--api-key-file", (dir / "missing").string()}, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_FALSE(Options::Parse({"--api-key-file", dir.path.string()}, error)) << "a folder is no key file";
}

TEST_F(OptionsTest, OneKeyFlagAndTheFileBeatsTheEnvironment) {
    const std::string file = KeyFile("key", "from-file\n", 0600);
    ::setenv("NAVAZ_API_KEY", "from-env", 1);
    std::string error;
    auto options = Options::Parse({"--api-key-file", file}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->service.apiKey, "from-file");
    // Two key flags are refused rather than ranked, unlike the environment variable, which simply
    // loses to the file.
    EXPECT_FALSE(Options::Parse({"--api-key", "k", "--api-key-file", file}, error));
    EXPECT_NE(error.find("give one"), std::string::npos) << error;
    ::unsetenv("NAVAZ_API_KEY");
    // With the variable gone no source of a key is left, and the error has to name the flag that
    // supplies one.
    EXPECT_FALSE(Options::Parse({}, error));
    EXPECT_NE(error.find("--api-key-file"), std::string::npos) << error;
}

TEST_F(OptionsTest, AdminCommandsAndTheTwoAsks) {
    struct Case {
        std::vector<std::string> args;
        const char* command; // null: refused, with `error` starting so
        const char* error;
    };
    // No case supplies a key, so the accepted ones also show that admin commands parse without it.
    // The version and help flags yield no options either; the caller tells them from mistakes by
    // the error text.
    const Case cases[] = {
        {{"admin", "backup", "/b", "--data", "/d"}, "backup", ""},
        {{"admin", "restore", "/b"}, "restore", ""},
        {{"admin", "make-editor", "7"}, "make-editor", ""},
        {{"admin", "backup"}, nullptr, "unknown command"},
        {{"admin", "backup", "/b", "--postgres", "dbname=x"}, nullptr, "admin backup copies the SQLite"},
        {{"--version"}, nullptr, "version"},
        {{"--help"}, nullptr, "help"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto options = Options::Parse(c.args, error);
        if (c.command) {
            ASSERT_TRUE(options) << error;
            EXPECT_TRUE(options->admin);
            EXPECT_EQ(options->adminCommand, c.command);
        } else {
            EXPECT_FALSE(options);
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
    std::string error;
    auto backup = Options::Parse({"admin", "backup", "/b", "--data", "/d"}, error);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->adminFolder, "/b");
    EXPECT_EQ(backup->service.dataDir, "/d");
}

} // namespace
} // namespace service
