/*
 * Sends events through the analytics bridge and reads back the file they end up in, one JSON
 * object to a line. The bridge's static calls take no service; they work here because a registry
 * with the analytics service and a log is alive. A hand-set clock makes the times exact, and the
 * log is caught in a string so its text can be checked too. The second test leaves the bridge out
 * and uses the service directly, once switched off and once with a file it cannot open.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/ServiceRegistry.h"
#include "bridges/AnalyticsBridge.h"
#include "common/TempDir.h"
#include "platform/Log.h"
#include "platform/analytics/JsonLinesAnalytics.h"
#include "platform/clock/WallClock.h"

namespace {

std::vector<nlohmann::json> ReadLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<nlohmann::json> lines;
    // parse throws on a line that is not valid JSON, so a broken line fails the test at once. A
    // file that cannot be opened gives an empty list.
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

} // namespace

TEST(AnalyticsBridge, WritesEveryKindOfEventAsAJsonLine) {
    TempDir dir;
    platform::ManualWallClock clock(1700000000);
    std::ostringstream logText;
    platform::StreamLog log(logText);
    platform::JsonLinesAnalytics analytics(dir.path / "analytics.jsonl", clock, true, &log);
    // Has to stay alive during all the bridge calls below, and is destroyed before the services it
    // refers to.
    base::ServiceRegistry services;
    services.Provide<platform::AnalyticsService>(analytics);
    services.Provide<platform::Log>(log);

    navaz::AnalyticsBridge::Init();
    navaz::AnalyticsBridge::Init();
    // Set ahead of the events, because a line carries the dimension that was in force when it was
    // written.
    navaz::AnalyticsBridge::SetCustomDimension02("Cafebazaar");
    navaz::AnalyticsBridge::NewDesignEvent("Login:Success");
    navaz::AnalyticsBridge::NewDesignEvent("RateSong:Set", 0.5f);
    navaz::AnalyticsBridge::NewBusinessEvent("IRR", 5000, "coins", "pack1", "shop");
    navaz::AnalyticsBridge::NewResourceEvent(platform::ResourceFlow::Sink, "coins", 30, "Saz", "piano");
    // A name from outside that is not valid UTF-8 still leaves a readable line.
    navaz::AnalyticsBridge::NewDesignEvent("PlaySong:\xff");

    const auto lines = ReadLines(dir.path / "analytics.jsonl");
    // Eight calls but seven lines: the second Init writes nothing.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0]["kind"], "init");
    EXPECT_EQ(lines[1]["kind"], "dimension");
    EXPECT_EQ(lines[2]["event"], "Login:Success");
    EXPECT_EQ(lines[2]["dimension02"], "Cafebazaar");
    EXPECT_EQ(lines[2]["time"], 1700000000);
    // An event without a value leaves the field out instead of writing a zero or null.
    EXPECT_FALSE(lines[2].contains("value"));
    // 0.5 has an exact float form, so widening it to double keeps the comparison exact.
    EXPECT_EQ(lines[3]["value"], 0.5);
    EXPECT_EQ(lines[4]["amount"], 5000);
    EXPECT_EQ(lines[4]["cartType"], "shop");
    EXPECT_EQ(lines[5]["flow"], "Sink");
    EXPECT_EQ(lines[5]["itemId"], "piano");
    // Only the kind is checked; what stands in for the invalid byte is left open.
    EXPECT_EQ(lines[6]["kind"], "design");

    const std::string debug = logText.str();
    EXPECT_NE(debug.find("<color=#ADFF39>Login:Success</color>"), std::string::npos);
    EXPECT_NE(debug.find("<color=#ADFF39>RateSong:Set value = 0.5</color>"), std::string::npos);
    EXPECT_NE(debug.find("<color=#ADFF39>Dimension02 = Cafebazaar</color>"), std::string::npos);
}

TEST(AnalyticsBridge, SwitchedOffWritesNothingAndAnUnwritableLogIsReportedOnce) {
    TempDir dir;
    platform::ManualWallClock clock;
    platform::JsonLinesAnalytics off(dir.path / "a.jsonl", clock, false, nullptr);
    off.Initialize();
    off.DesignEvent("x", std::nullopt);
    // Switched off, the service must not even create an empty file.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "a.jsonl"));

    std::filesystem::create_directories(dir.path / "blocked.jsonl"); // a folder where the file should be
    std::ostringstream logText;
    platform::StreamLog log(logText);
    platform::JsonLinesAnalytics blocked(dir.path / "blocked.jsonl", clock, true, &log);
    blocked.DesignEvent("a", std::nullopt);
    blocked.DesignEvent("b", std::nullopt);
    const std::string text = logText.str();
    EXPECT_NE(text.find("cannot be opened"), std::string::npos);
    // The first and the last match are at the same place, so the message occurs once for two
    // events. The check before it is needed, as two failed searches would also be equal.
    EXPECT_EQ(text.find("cannot be opened"), text.rfind("cannot be opened"));
}
