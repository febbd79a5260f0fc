/*
 * Runs the ads bridge inside a small world, on top of the simulated network, and checks who gets
 * told what about a video. The fixture hands the network to the scene's services, adds the bridge
 * with one video and one native placement, and steps the world by a fixed clock. Callers then use
 * the bridge's static functions with the placement's name, while the network is addressed with its
 * own ids. The rule under test is that a placement keeps one callback, the latest, and uses it for
 * one result. Times matter: a load is done within two seconds and a video lasts five.
 */
#include <gtest/gtest.h>

#include "base/ServiceRegistry.h"
#include "bridges/AdsBridge.h"
#include "engine/ManualClock.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ads/StandInAdNetwork.h"

using navaz::AdsBridge;
using platform::StandInAdNetwork;
using Status = AdsBridge::Result::Type;

namespace {

struct AdsBridgeTest : ::testing::Test {
    std::unique_ptr<StandInAdNetwork> network;
    std::unique_ptr<engine::World> world;

    // The network is made first because the scene is given a reference to it, and the bridge is
    // added once the service can be found.
    void Start(StandInAdNetwork::Mode mode) {
        network = std::make_unique<StandInAdNetwork>(mode);
        world = std::make_unique<engine::World>();
        world->SetClock(std::make_unique<engine::ManualClock>(0.025));
        world->GetScene().Services().Provide<platform::AdNetwork>(*network);
        auto& ads = world->GetScene().CreateNode("Ads").AddComponent<AdsBridge>();
        // Assigned after AddComponent has returned, so the bridge can use these values only from a
        // later step on. That is why each test steps the world before its first call to the
        // bridge.
        ads.appId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
        ads.placements = {{"MainVideo", "net-video-1", AdsBridge::Placement::Type::Video, false, {}, {}},
                          {"TVAd", "net-native-1", AdsBridge::Placement::Type::Native, false, {}, {}}};
    }
    // Ends the world while the network it refers to is still alive. The order of the two members
    // would do the same, as the later one is destroyed first.
    void TearDown() override { world.reset(); }
    void Seconds(double s) {
        // The step equals the clock's 0.025 s. Adding 0.5 rounds to the nearest count, so 0.1 s
        // gives 4 steps even if the division comes out just below 4.
        for (int i = 0; i < int(s / 0.025 + 0.5); ++i)
            world->Step();
    }
};

} // namespace

TEST_F(AdsBridgeTest, UnknownPlacementAnswersAtOnce) {
    Start(StandInAdNetwork::Mode::On);
    Seconds(0.1);
    EXPECT_FALSE(AdsBridge::IsReady("NoSuch"));
    EXPECT_EQ(AdsBridge::GetPlacement("NoSuch"), nullptr);
    std::vector<Status> results;
    // The results are compared without a step in between, so the answer has to come from inside
    // this call.
    AdsBridge::ShowVideo("NoSuch", [&](const AdsBridge::Result& r) { results.push_back(r.Status); });
    EXPECT_EQ(results, std::vector<Status>{Status::NotExistPlacement});
}

TEST_F(AdsBridgeTest, ShowingBeforeTheFirstLoadShowsNothingAndNeverAnswers) {
    Start(StandInAdNetwork::Mode::On);
    Seconds(0.1);
    int answers = 0;
    // A tenth of a second is too short for the first load. The callback is not called when that
    // load succeeds later; only a failure would reach it.
    AdsBridge::ShowVideo("MainVideo", [&](const AdsBridge::Result&) { ++answers; });
    EXPECT_FALSE(network->Showing());
    EXPECT_FALSE(AdsBridge::IsReady("MainVideo"));
    Seconds(3);
    EXPECT_EQ(answers, 0);
    // The load that was under way completes and makes it ready again.
    EXPECT_TRUE(AdsBridge::IsReady("MainVideo"));
}

TEST_F(AdsBridgeTest, OneResultPerShowToTheLastCaller) {
    Start(StandInAdNetwork::Mode::On);
    Seconds(2);
    ASSERT_TRUE(AdsBridge::IsReady("MainVideo"));
    EXPECT_TRUE(AdsBridge::IsReady("TVAd"));
    std::vector<std::string> results;
    auto record = [&](const char* who) {
        return [&results, who](const AdsBridge::Result& r) {
            results.push_back(who + std::to_string(int(r.Status)));
        };
    };
    AdsBridge::ShowVideo("MainVideo", record("first:"));
    ASSERT_TRUE(network->Showing());
    EXPECT_FALSE(AdsBridge::IsReady("MainVideo"));
    // Asked while the first video is still running: no second video starts, but this callback
    // takes the place of the first one.
    AdsBridge::ShowVideo("MainVideo", record("second:"));
    Seconds(6);
    // Watched to the end: Complete, once, to the second caller only.
    EXPECT_EQ(results, std::vector<std::string>{"second:1"});

    results.clear();
    Seconds(2);
    ASSERT_TRUE(AdsBridge::IsReady("MainVideo"));
    AdsBridge::ShowVideo("MainVideo", record("skipper:"));
    // One second into a five-second video, so the skip comes before it could count as watched.
    Seconds(1);
    network->Skip();
    Seconds(6);
    EXPECT_EQ(results, std::vector<std::string>{"skipper:4"}); // Diss
}

TEST_F(AdsBridgeTest, NetworkErrorsReachTheLastCallbackOfThePlacement) {
    Start(StandInAdNetwork::Mode::NoFill);
    std::vector<AdsBridge::Result> results;
    Seconds(0.1);
    // Nothing is loaded yet, so no video starts, but the callback is kept and the failed load is
    // reported to it.
    AdsBridge::ShowVideo("MainVideo", [&](const AdsBridge::Result& r) { results.push_back(r); });
    Seconds(2);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Status, Status::Error);
    EXPECT_EQ(results[0].Data, "no fill");
    EXPECT_FALSE(AdsBridge::IsReady("MainVideo"));
    EXPECT_FALSE(AdsBridge::IsReady("TVAd"));
}

TEST_F(AdsBridgeTest, AdsOffNeverReady) {
    Start(StandInAdNetwork::Mode::Off);
    Seconds(10);
    EXPECT_FALSE(AdsBridge::IsReady("MainVideo"));
    EXPECT_FALSE(AdsBridge::IsReady("TVAd"));
    int answers = 0;
    // With ads off the request neither shows a video nor fails, so the caller hears nothing at
    // all.
    AdsBridge::ShowVideo("MainVideo", [&](const AdsBridge::Result&) { ++answers; });
    Seconds(10);
    EXPECT_EQ(answers, 0);
}

TEST_F(AdsBridgeTest, NativeAdPartsAndItsReports) {
    Start(StandInAdNetwork::Mode::On);
    Seconds(2);
    AdsBridge::Placement* tv = AdsBridge::GetPlacement("TVAd");
    ASSERT_TRUE(tv && tv->IsReady);
    EXPECT_FALSE(tv->GetNativeGetHeadline().empty());
    EXPECT_FALSE(tv->GetNativeGetDescription().empty());
    ASSERT_NE(tv->GetNativeIcon(), nullptr);
    EXPECT_GT(tv->GetNativeGetImage()->width, 0);
    tv->SetNativeImpression();
    tv->SetNativeClick();
    // The bridge is asked by "TVAd", but the network counts under its own id. Both counts must be
    // there without another step.
    EXPECT_EQ(network->Impressions("net-native-1"), 1);
    EXPECT_EQ(network->Clicks("net-native-1"), 1);
    // A native placement stays ready; showing it is the screens' business.
    Seconds(5);
    EXPECT_TRUE(tv->IsReady);
    // A video request on it shows nothing.
    int answers = 0;
    AdsBridge::ShowVideo("TVAd", [&](const AdsBridge::Result&) { ++answers; });
    Seconds(1);
    EXPECT_FALSE(network->Showing());
    EXPECT_EQ(answers, 0);
}

namespace {
// Set when the first caller's callback object is destroyed.
bool firstCallbackGone = false;
// Captured by a callback through a shared pointer, it tells when the last copy of that callback
// has been destroyed.
struct Witness {
    ~Witness() { firstCallbackGone = true; }
};
} // namespace

// The free-coin offer asks for the next video from inside the result of the last one.
TEST_F(AdsBridgeTest, AResultMayAskForTheNextVideoOfItsPlacement) {
    Start(StandInAdNetwork::Mode::On);
    Seconds(2);
    ASSERT_TRUE(AdsBridge::IsReady("MainVideo"));
    // The flag is global and would otherwise keep its value if the tests were run repeatedly in
    // one process.
    firstCallbackGone = false;
    std::vector<std::string> results;
    bool aliveAfterAsking = false;
    auto witness = std::make_shared<Witness>();
    // The callback replaces itself: its own request installs a new callback for the same placement
    // while it is still running. Its captures have to survive that, so the flag is read and the
    // label used only after the inner call.
    AdsBridge::ShowVideo("MainVideo", [&results, &aliveAfterAsking, witness,
                                       label = std::string("first, a label long enough for the heap:")](
                                          const AdsBridge::Result& r) {
        AdsBridge::ShowVideo("MainVideo", [&results](const AdsBridge::Result& next) {
            results.push_back("second:" + std::to_string(int(next.Status)));
        });
        aliveAfterAsking = !firstCallbackGone;
        results.push_back(label + std::to_string(int(r.Status)));
    });
    // Drops the test's own share, which leaves the callback's copies as the only ones keeping the
    // witness alive.
    witness.reset();
    // The video closes at 5 s and the second request is made at that moment, before a reload can
    // be ready. It shows nothing, which leaves the first result alone in the list.
    Seconds(6);
    EXPECT_TRUE(aliveAfterAsking);
    EXPECT_EQ(results, std::vector<std::string>{"first, a label long enough for the heap:1"});
    // The second request is kept for its placement.
    Seconds(2);
    ASSERT_TRUE(AdsBridge::IsReady("MainVideo"));
    // A finished load does not use up the callback; it is still waiting for a result.
    ASSERT_NE(AdsBridge::GetPlacement("MainVideo")->onResult, nullptr);
}

// A finished video has had its result: the failure of the reload after it is news only to a
// caller that asked for the next video meanwhile.
TEST_F(AdsBridgeTest, AFailedReloadAfterAVideoReachesOnlyTheNextCaller) {
    Start(StandInAdNetwork::Mode::On);
    Seconds(2);
    std::vector<std::string> results;
    auto record = [&](const char* who) {
        return [&results, who](const AdsBridge::Result& r) {
            results.push_back(who + std::to_string(int(r.Status)));
        };
    };
    AdsBridge::ShowVideo("MainVideo", record("watched:"));
    ASSERT_TRUE(network->Showing());
    network->SetMode(StandInAdNetwork::Mode::NoFill); // the reload after this video fails
    Seconds(6);                                       // closed at 5 s, reload under way
    EXPECT_EQ(results, std::vector<std::string>{"watched:1"});
    // Enough for the reload to fail. The list must not change, because the watched video has
    // already used its callback.
    Seconds(2);
    EXPECT_EQ(results, std::vector<std::string>{"watched:1"});

    // Once more, with a caller waiting for the reload.
    network->SetMode(StandInAdNetwork::Mode::On);
    // Asks the network directly, by its own id, since the test does not count on a failed load
    // being tried again.
    network->PrepareRewarded("net-video-1");
    Seconds(2);
    results.clear();
    AdsBridge::ShowVideo("MainVideo", record("watched:"));
    network->SetMode(StandInAdNetwork::Mode::NoFill);
    Seconds(6);
    // About a second after the video closed the reload is still pending, so this callback is in
    // place when it fails and gets status 2, the error.
    AdsBridge::ShowVideo("MainVideo", record("waiting:"));
    Seconds(2);
    EXPECT_EQ(results, (std::vector<std::string>{"watched:1", "waiting:2"}));
    EXPECT_FALSE(AdsBridge::IsReady("MainVideo"));
}
