/*
 * Runs the song tool as a separate process and checks its exit code, its output and the files it
 * leaves. Inputs are written into a temporary directory, the tool turns JSON into a song file or
 * back, and results are compared as text, as parsed JSON or as raw bytes. The exit codes expected
 * are 0 for success, 1 for bad content, 2 for wrong usage, and 3 for a file that cannot be read or
 * already exists.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "common/SongBytes.h"
#include "common/TempDir.h"
#include "recording/RecordClip.h"

namespace fs = std::filesystem;

namespace {

// code is -1 when the process did not exit normally, for instance when a signal ended it.
struct ToolRun {
    int code;
    std::string out;
};

enum class Streams { Both, OutputOnly };

// Runs the tool with its standard error folded into the output, or dropped.
ToolRun Tool(const std::string& args, Streams streams = Streams::Both) {
    // The command goes through a shell, which makes the redirections work but also splits args at
    // spaces, so the paths put into it must contain none.
    const std::string command =
        std::string(NAVAZ_SONG_TOOL) + " " + args + (streams == Streams::Both ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    // The output is read to its end before pclose, which waits for the process; a tool still
    // writing into a closed pipe would be ended by a signal.
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class NavazSong : public ::testing::Test {
  protected:
    TempDir dir{"song"};
    std::string Write(const std::string& name, const std::string& content) {
        // The unnamed stream closes at the end of the statement, so the content has reached the
        // file before the tool opens it. Binary mode keeps the bytes as given.
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    }
};

// The events are not in time order, and the round trip has to keep the order they have here. The
// title is non-ASCII, so its UTF-8 text must survive as well.
const char* songJson = R"({
  "name": "سلطان قلب‌ها",
  "clipLength": 4.5,
  "notes": [{"midi": 19, "time": 0, "duration": 0.25}, {"midi": 23, "time": 0.1, "duration": 1}],
  "events": [{"time": 1, "name": "RITM", "value": "r1"}, {"time": 0, "name": "SAZ", "value": "piano"},
             {"time": 2, "name": "SAZ", "value": "violin"}]
})";

} // namespace

TEST_F(NavazSong, FromJsonThenInspect) {
    const std::string json = Write("song.json", songJson);
    const std::string song = (dir / "song").string();
    ASSERT_EQ(Tool("from-json " + json + " " + song).code, 0);

    const ToolRun check = Tool("check " + song);
    EXPECT_EQ(check.code, 0) << check.out;
    const ToolRun info = Tool("info " + song);
    EXPECT_EQ(info.code, 0);
    EXPECT_NE(info.out.find("title: سلطان قلب‌ها"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("length: 4.5 s"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("notes: 2"), std::string::npos);
    EXPECT_NE(info.out.find("events: 3"), std::string::npos);
    // piano belongs to the SAZ event at time 0, although that event is second in the list.
    EXPECT_NE(info.out.find("instrument: piano"), std::string::npos);

    const ToolRun toJson = Tool("to-json " + song);
    ASSERT_EQ(toJson.code, 0);
    const auto back = nlohmann::json::parse(toJson.out);
    const auto original = nlohmann::json::parse(songJson);
    // JSON numbers compare by value, so 0 and 0.0 count as equal, but 0.1 has to come back as
    // exactly 0.1.
    EXPECT_EQ(back["notes"], original["notes"]);
    EXPECT_EQ(back["events"], original["events"]);
    EXPECT_EQ(back["name"], original["name"]);
    EXPECT_EQ(back["meta1"], "");

    // The written bytes are the library's own byte form of that clip.
    std::ifstream in(song, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(navaz::RecordClip::Parse(bytes).GetBytes(), bytes);
}

TEST_F(NavazSong, BadInputGetsAClearMessageAndExitCode) {
    const std::string garbage = Write("garbage", "\x00\x01garbage");
    const std::string json = Write("song.json", songJson);
    const std::string existing = Write("existing", "keep me");
    struct Case {
        std::string args;
        int code;
        const char* message;
    };
    // Write runs while the table is built, so the input files exist before the first tool run. In
    // type.json the first note is valid, which is why the message must name notes[1]. In
    // range.json 3000000000 is above 2147483647, the largest signed 32-bit integer.
    const Case cases[] = {
        {"", 2, "usage"},
        {"play x", 2, "usage"},
        {"check " + garbage, 1, "not a song"},
        {"info " + (dir / "missing").string(), 3, "cannot read"},
        {"from-json " + Write("bad.json", "{\"notes\": [") + " " + (dir / "o1").string(), 1,
         "not valid JSON"},
        {"from-json " +
             Write("type.json", R"({"notes": [{"midi": 1, "time": 0, "duration": 1}, {"midi": "x"}]})") +
             " " + (dir / "o2").string(),
         1, "notes[1].midi: expected an integer"},
        {"from-json " +
             Write("range.json", R"({"notes": [{"midi": 3000000000, "time": 0, "duration": 1}]})") + " " +
             (dir / "o3").string(),
         1, "notes[0].midi: out of range"},
        {"from-json " + Write("list.json", R"({"events": {}})") + " " + (dir / "o4").string(), 1,
         "events: expected a list"},
        {"from-json " + json + " " + existing, 3, "exists"},
    };
    for (const auto& c : cases) {
        const ToolRun r = Tool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
    // The refused run must leave the old file as it was, and the failed conversions must not leave
    // an output file behind.
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    for (const char* o : {"o1", "o2", "o3", "o4"})
        EXPECT_FALSE(fs::exists(dir / o)) << o;
    // The same command succeeds with --force, and check then shows that a song has replaced the
    // old text.
    EXPECT_EQ(Tool("from-json " + json + " " + existing + " --force").code, 0);
    EXPECT_EQ(Tool("check " + existing).code, 0);
}

TEST_F(NavazSong, HelpAndVersionGoToStandardOutput) {
    struct Case {
        const char* args;
        const char* starts;
        const char* holds;
    };
    const Case cases[] = {
        {"--help", "Usage: navaz-song info FILE\n", "Exit status:"},
        {"-h", "Usage: navaz-song info FILE\n", "render IN OUT.wav|OUT.ogg"},
        {"--version", "navaz-song " NAVAZ_VERSION "\n", ""},
    };
    for (const Case& c : cases) {
        // What help2man and a pager read is standard output alone.
        const ToolRun r = Tool(std::string(c.args), Streams::OutputOnly);
        EXPECT_EQ(r.code, 0) << c.args;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.holds), std::string::npos) << c.args << "\n" << r.out;
    }
    EXPECT_EQ(Tool("--help extra").code, 2);
}

TEST_F(NavazSong, ToJsonAndBackGivesTheSameBytes) {
    // Hand-built files: one with null texts (title, a reserved text, an event's name and value),
    // one with empty texts in the same places.
    songbytes::Song nulls;
    nulls.title = std::nullopt;
    nulls.length = 2.5f;
    // The texts are numbered from 1 in the JSON, so the null in the middle shows up as meta2.
    nulls.meta = {"", std::nullopt, ""};
    nulls.notes = {{19, 0.0f, 0.25f}, {23, 0.1f, 1.0f}};
    nulls.events = {{0.0f, "SAZ", "piano"}, {1.0f, "RITM", std::nullopt}, {2.0f, std::nullopt, std::nullopt}};
    // Starting from a copy keeps length and notes the same, so the two songs differ only in null
    // against empty texts.
    songbytes::Song empties = nulls;
    empties.title = "";
    empties.meta = {"", "", ""};
    empties.events = {{0.0f, "SAZ", "piano"}, {1.0f, "RITM", ""}, {2.0f, "", ""}};
    for (const auto& [what, song, nullJson] :
         {std::tuple{"nulls", nulls, true}, {"empties", empties, false}}) {
        const std::vector<uint8_t> bytes = songbytes::Prescribed(song);
        // Building the string from a range keeps zero bytes, where a C string would end at the
        // first one.
        const std::string file = Write(std::string(what), std::string(bytes.begin(), bytes.end()));
        const ToolRun toJson = Tool("to-json " + file);
        ASSERT_EQ(toJson.code, 0) << what << ": " << toJson.out;
        const auto json = nlohmann::json::parse(toJson.out);
        // Null and empty must stay distinct in the JSON, or the way back could not restore the
        // same bytes. The last event's value is not looked at here; the byte comparison at the end
        // covers it.
        for (const auto& text :
             {json["name"], json["meta2"], json["events"][1]["value"], json["events"][2]["name"]})
            EXPECT_EQ(text.is_null(), nullJson) << what << ": " << text;
        EXPECT_EQ(json["meta1"], "") << what;

        const std::string back = (dir / (std::string(what) + ".back")).string();
        const ToolRun fromJson =
            Tool("from-json " + Write(std::string(what) + ".json", toJson.out) + " " + back);
        ASSERT_EQ(fromJson.code, 0) << what << ": " << fromJson.out;
        std::ifstream in(back, std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), bytes) << what;
    }
}
