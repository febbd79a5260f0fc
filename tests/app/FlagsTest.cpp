/*
 * Feeds argument lists to the flag parser and compares the settings it returns, or the start of
 * its refusal message. A small helper splits the parser's result into an optional and an error
 * string, so a test can check either side. The service address and key can also come from two
 * environment variables, which belong to the whole process: tests that depend on them set or clear
 * them before parsing.
 */
#include "app/Flags.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The settings, or nothing with the refusal in `error`.
std::optional<navaz::AppSettings> Parse(std::vector<std::string> args, std::string& error) {
    // The error is overwritten on success too, so a caller can reuse one string for several calls
    // without seeing an old message.
    auto parsed = navaz::ParseFlags(args);
    error = parsed ? std::string() : parsed.Error().message;
    if (!parsed) return std::nullopt;
    return *std::move(parsed);
}

// Both variables are cleared first because the defaults checked at the end include the service
// address, which the environment would otherwise replace.
TEST(Flags, ReadsEveryFlag) {
    ::unsetenv("NAVAZ_SERVICE_URL");
    ::unsetenv("NAVAZ_API_KEY");
    std::string error;
    // Values come in both forms, as the next argument and after an equals sign, as in
    // --cache-dir=/c.
    auto s = Parse({"--data-dir",
                    "/d",
                    "--cache-dir=/c",
                    "--dev-mode",
                    "--audio-buffer",
                    "512",
                    "--service",
                    "http://10.0.0.2:9000",
                    "--api-key",
                    "k1",
                    "--service-timeout",
                    "5",
                    "--headless",
                    "--script",
                    "s.txt",
                    "--frames",
                    "30",
                    "--screenshot",
                    "last.png",
                    "--screenshot-at",
                    "12:early.png",
                    "--start-scene",
                    "App",
                    "--audio-out",
                    "mix.wav"},
                   error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->dataDir, "/d");
    EXPECT_EQ(s->cacheDir, "/c");
    EXPECT_TRUE(s->devMode);
    EXPECT_EQ(s->audioBufferFrames, 512);
    // The parser adds the closing slash: the argument ends in 9000, the setting in 9000/.
    EXPECT_EQ(s->serviceUrl, "http://10.0.0.2:9000/");
    EXPECT_EQ(s->apiKey, "k1");
    EXPECT_EQ(s->serviceTimeout, 5);
    EXPECT_TRUE(s->headless);
    EXPECT_EQ(s->script, "s.txt");
    EXPECT_EQ(s->frames, 30);
    // Both screenshot flags fill one list in command-line order. The plain one carries frame -1,
    // while 12:early.png is split at the colon into frame 12 and a file name.
    ASSERT_EQ(s->screenshots.size(), 2u);
    EXPECT_EQ(s->screenshots[0].frame, -1);
    EXPECT_EQ(s->screenshots[1].frame, 12);
    EXPECT_EQ(s->screenshots[1].file, "early.png");
    EXPECT_EQ(s->startScene, "App");
    EXPECT_EQ(s->audioOut, "mix.wav");

    auto defaults = Parse({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->serviceUrl, "http://127.0.0.1:8080/");
    EXPECT_EQ(defaults->serviceTimeout, 30);
    EXPECT_FALSE(defaults->headless);
    EXPECT_EQ(defaults->startScene, "Splash");
}

// The last argument of setenv, 1, replaces a value already present, so the result does not depend
// on the shell that runs the test.
TEST(Flags, EnvironmentGivesServiceAndKeyButFlagsWin) {
    ::setenv("NAVAZ_SERVICE_URL", "https://songs.example", 1);
    ::setenv("NAVAZ_API_KEY", "from-env", 1);
    std::string error;
    auto s = Parse({}, error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->serviceUrl, "https://songs.example/");
    EXPECT_EQ(s->apiKey, "from-env");
    // The variables are still set here, so this shows the flag overriding the environment and not
    // merely filling a gap.
    s = Parse({"--api-key", "from-flag"}, error);
    EXPECT_EQ(s->apiKey, "from-flag");
    ::unsetenv("NAVAZ_SERVICE_URL");
    ::unsetenv("NAVAZ_API_KEY");
}

TEST(Flags, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // A number must be in range (12 frames of buffer is too few) and use up the whole value (256x
    // is refused). After "--" a leading dash no longer makes a flag, so -b.mid counts as the
    // second file.
    const Case cases[] = {
        {{"--bogus"}, "unknown flag --bogus"},
        {{"--data-dir"}, "--data-dir needs DIR"},
        {{"--audio-buffer", "12"}, "--audio-buffer wants"},
        {{"--audio-buffer", "256x"}, "--audio-buffer wants"},
        {{"--frames", "-3"}, "--frames wants"},
        {{"--screenshot-at", "x:a.png"}, "--screenshot-at wants"},
        {{"--screenshot-at", "10:"}, "--screenshot-at wants"},
        {{"--service", "ftp://x"}, "--service wants"},
        {{"--service-timeout", "0"}, "--service-timeout wants"},
        {{"--service-timeout", "1.5"}, "--service-timeout wants"},
        {{"--dev-mode=yes"}, "--dev-mode takes no value"},
        {{"--start-scene", "Menu"}, "--start-scene wants"},
        {{"a.mid", "b.navaz"}, "two files to open"},
        {{"a.mid", "--", "-b.mid"}, "two files to open"},
        {{"--version=1"}, "--version takes no value"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.args, error)) << c.args[0];
        // With position 0, rfind can match only at the start, so each case gives just the opening
        // words and the rest of the message may vary.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    EXPECT_NE(navaz::FlagsUsage().find("--headless"), std::string::npos);
}

TEST(Flags, AFileWithoutAFlagIsTheSongToOpen) {
    struct Case {
        std::vector<std::string> args;
        const char* file;
        bool headless;
    };
    // What a file manager's Exec=navaz %f passes, with flags around it, and after "--" a name
    // that looks like a flag.
    const Case cases[] = {
        {{"/home/p/tune.mid"}, "/home/p/tune.mid", false},
        {{"--headless", "song.navaz", "--frames", "3"}, "song.navaz", true},
        {{"--", "-odd name.mid"}, "-odd name.mid", false},
        {{"--frames", "5"}, "", false},
    };
    // The headless column shows that a flag placed before the file still takes effect.
    for (const Case& c : cases) {
        std::string error;
        auto s = Parse(c.args, error);
        ASSERT_TRUE(s) << error;
        EXPECT_EQ(s->startFile, c.file);
        EXPECT_EQ(s->headless, c.headless);
    }
    std::string error;
    // Asking for the version is a successful parse that sets a field, not a refusal.
    auto version = Parse({"--version"}, error);
    ASSERT_TRUE(version) << error;
    EXPECT_TRUE(version->version);
    EXPECT_EQ(navaz::FlagsUsage().rfind("Usage: navaz [FLAG]... [FILE]\n", 0), 0u);
}

} // namespace
