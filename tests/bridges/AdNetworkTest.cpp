/*
 * Drives the simulated ad network by hand, with no real time passing, and checks what it reports.
 * A test configures it, sets a listener, asks for an ad and then advances the network in small
 * steps; loads and endings come out of those updates. The recorder turns each event into one line
 * of text, so comparing the whole list also proves that nothing was reported twice. The modes
 * cover normal service, no service at all and a network that has no ads to give.
 */
#include <gtest/gtest.h>

#include "platform/ads/StandInAdNetwork.h"

using platform::StandInAdNetwork;

namespace {

constexpr const char* AppId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

struct Recorder {
    std::vector<std::string> events;
    // The lambdas keep a pointer to this recorder, so it must stay where it is for as long as the
    // network may report.
    platform::AdListener Listener() {
        return {[this](const std::string& id, const std::string& reason) {
                    events.push_back("error " + id + " " + reason);
                },
                [this](const std::string& id) { events.push_back("loaded " + id); },
                [this](const std::string& id, bool earned) {
                    // earned tells a video watched to its end from one closed early; both end in
                    // this same event.
                    events.push_back(std::string(earned ? "watched " : "skipped ") + id);
                }};
    }
};

// Many small updates instead of one big one, as a running program would give. Rounding in the sum
// can add a step, so the tests leave some margin around the times they check.
void Advance(StandInAdNetwork& net, double seconds) {
    for (double t = 0; t < seconds; t += 0.025)
        net.Update(0.025);
}

} // namespace

TEST(StandInAdNetwork, LoadsAfterAMomentAndReportsOneResultPerShow) {
    StandInAdNetwork net(StandInAdNetwork::Mode::On);
    Recorder rec;
    net.Configure(AppId);
    net.SetListener(rec.Listener());
    net.PrepareRewarded("v1");
    net.Update(0.5);
    EXPECT_FALSE(net.IsRewardedLoaded("v1"));
    Advance(net, 1.2);
    ASSERT_TRUE(net.IsRewardedLoaded("v1"));
    EXPECT_EQ(rec.events, std::vector<std::string>{"loaded v1"});

    // Watched to the end.
    rec.events.clear();
    net.ShowRewarded("v1");
    EXPECT_FALSE(net.IsRewardedLoaded("v1"));
    ASSERT_TRUE(net.Showing());
    // A video runs five seconds; 5.1 is enough to end it but too short for the next load, so
    // "watched" stands alone in the list.
    Advance(net, 5.1);
    EXPECT_FALSE(net.Showing());
    EXPECT_EQ(rec.events, std::vector<std::string>{"watched v1"});

    // The next one loads by itself; skipped twice, closed once.
    Advance(net, 1.6);
    ASSERT_TRUE(net.IsRewardedLoaded("v1"));
    rec.events.clear();
    net.ShowRewarded("v1");
    net.Update(1.0);
    net.Skip();
    net.Skip();
    // Six seconds is longer than the rest of the video. It shows that a skipped one does not also
    // finish as watched, and it leaves time for the reload.
    Advance(net, 6);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"skipped v1", "loaded v1"}));
}

TEST(StandInAdNetwork, OffNeverLoadsAndNoFillReportsErrors) {
    StandInAdNetwork off(StandInAdNetwork::Mode::Off);
    Recorder offRec;
    off.Configure(AppId);
    off.SetListener(offRec.Listener());
    off.PrepareRewarded("v1");
    auto native = off.CreateNative("n1");
    bool nativeLoaded = false;
    // Set before Load, so that a load reported at any moment would be noticed.
    native->onLoaded = [&] { nativeLoaded = true; };
    native->Load();
    Advance(off, 10);
    EXPECT_FALSE(off.IsRewardedLoaded("v1"));
    EXPECT_FALSE(nativeLoaded);
    EXPECT_TRUE(offRec.events.empty());

    // Unlike Off, which stays silent, this mode answers the request with an error.
    StandInAdNetwork noFill(StandInAdNetwork::Mode::NoFill);
    Recorder rec;
    noFill.Configure(AppId);
    noFill.SetListener(rec.Listener());
    noFill.PrepareRewarded("v1");
    Advance(noFill, 2);
    EXPECT_FALSE(noFill.IsRewardedLoaded("v1"));
    EXPECT_EQ(rec.events, std::vector<std::string>{"error v1 no fill"});
}

TEST(StandInAdNetwork, NativeAdLoadsWithTextsAndPictures) {
    StandInAdNetwork net(StandInAdNetwork::Mode::On);
    net.Configure(AppId);
    auto ad = net.CreateNative("n1");
    int loads = 0, clicks = 0;
    ad->onLoaded = [&] { ++loads; };
    ad->onClicked = [&] { ++clicks; };
    EXPECT_EQ(ad->Headline(), "");
    ad->Load();
    Advance(net, 2);
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(ad->Headline().empty());
    EXPECT_FALSE(ad->CallToAction().empty());
    // One element of rgba holds a whole pixel, so the size is width times height and not four
    // times that.
    EXPECT_EQ(ad->Icon().rgba.size(), size_t(ad->Icon().width * ad->Icon().height));
    EXPECT_GT(ad->Image().width, ad->Image().height);
    ad->RecordImpression();
    ad->RecordClick();
    // The click callback is expected only after a further update, not from within RecordClick.
    net.Update(0.01);
    EXPECT_EQ(net.Impressions("n1"), 1);
    EXPECT_EQ(net.Clicks("n1"), 1);
    EXPECT_EQ(clicks, 1);
}

TEST(StandInAdNetwork, AppIdMustBeGuidText) {
    // Valid text has hex digits of either case in groups of 8, 4, 4, 4 and 12. The refused ones
    // lack the dashes, are one digit short, contain a 'g' or are empty.
    struct Case {
        const char* id;
        bool valid;
    } cases[] = {{AppId, true},
                 {"3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
                 {"3f2504e04f8911d39a0c0305e82c3301", false},
                 {"3f2504e0-4f89-11d3-9a0c-0305e82c330", false},
                 {"3f2504e0-4f89-11d3-9a0c-0305e82c330g", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(StandInAdNetwork::IsValidAppId(c.id), c.valid) << c.id;

    // Without a valid id nothing loads, and the network says why.
    StandInAdNetwork net(StandInAdNetwork::Mode::On);
    Recorder rec;
    // The listener is set only after this call, so the one error recorded belongs to the request
    // for v1, which it names.
    net.Configure("not-a-guid");
    net.SetListener(rec.Listener());
    net.PrepareRewarded("v1");
    Advance(net, 2);
    EXPECT_FALSE(net.IsRewardedLoaded("v1"));
    EXPECT_EQ(rec.events, std::vector<std::string>{"error v1 ad network not configured"});
}
