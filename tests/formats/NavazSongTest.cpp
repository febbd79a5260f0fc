#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "common/TempDir.h"
#include "recording/RecordClip.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int code;
    std::string out;
};

// Runs the tool with its standard error folded into the output.
ToolRun Tool(const std::string& args) {
    const std::string command = std::string(NAVAZ_SONG_TOOL) + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class NavazSong : public ::testing::Test {
  protected:
    TempDir dir{"song"};
    std::string Write(const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    }
};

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
    EXPECT_NE(info.out.find("instrument: piano"), std::string::npos);

    const ToolRun toJson = Tool("to-json " + song);
    ASSERT_EQ(toJson.code, 0);
    const auto back = nlohmann::json::parse(toJson.out);
    const auto original = nlohmann::json::parse(songJson);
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
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    for (const char* o : {"o1", "o2", "o3", "o4"})
        EXPECT_FALSE(fs::exists(dir / o)) << o;
    EXPECT_EQ(Tool("from-json " + json + " " + existing + " --force").code, 0);
    EXPECT_EQ(Tool("check " + existing).code, 0);
}
