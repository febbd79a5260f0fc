// How loud the app gets, heard from the whole headless app's recorded mix: a key alone sits
// well below full scale, and the crowds that used to clip (two neighbours, a triad, ten
// fingers, the loudest accompaniment with a chord on top) stay under the output ceiling with
// the shape of their waves intact, in every sound set.
#include "app/HeadlessApp.h"

#include "accompaniment/OrgAcordSystem.h"
#include "accompaniment/OrgPadSystem.h"
#include "accompaniment/OrgRitmSystem.h"
#include "common/KeyTouch.h"
#include "common/KeyboardReady.h"
#include "common/TempDir.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "persistence/AcordData.h"
#include "persistence/OrgProfile.h"
#include "persistence/PadData.h"
#include "persistence/RitmData.h"
#include "persistence/ValueResources.h"
#include "platform/audio/PeakLimiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace navaz {
namespace {

engine::Vector2 KeyPoint(int keyId) {
    return KeyTouchPoint(*OrgManager::instance, *OrgManager::instance->IdToOrgKey(keyId));
}

struct Heard {
    float peak = 0;
    int flatTops = 0; // neighbouring equal samples at the top: what clipping leaves
};

// Steps `frames` frames and measures their mix.
Heard Listen(HeadlessApp& app, int frames) {
    Heard h;
    for (int f = 0; f < frames; ++f) {
        app.Step();
        const auto mix = app.LastAudio();
        for (size_t i = 2; i < mix.size(); ++i) {
            const float v = std::fabs(mix[i]);
            h.peak = std::max(h.peak, v);
            h.flatTops += v > 0.8f && mix[i] == mix[i - 2];
        }
    }
    return h;
}

bool Load(HeadlessApp& app, const std::shared_ptr<OrgProfile>& profile) {
    OrgManager::instance->LoadSaz(profile, false);
    for (int i = 0; i < 2000 && OrgManager::instance->currentProfile != profile; ++i) {
        app.Step();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    app.Step(10);
    return OrgManager::instance->currentProfile == profile;
}

// The loudest clip of a kind, by its peak sample scaled by its record's own volume.
template <class Item, class ClipOf>
std::shared_ptr<Item> Loudest(const std::vector<std::shared_ptr<Item>>& items, ClipOf clipOf) {
    std::shared_ptr<Item> best;
    float bestPeak = -1;
    for (const auto& item : items) {
        ClipAsset& asset = clipOf(*item);
        if (!asset.Authored()) continue;
        if (!asset.EnsureLoaded(NAVAZ_ASSETS_DIR) || !asset.clip) continue;
        float peak = 0;
        const float* data = asset.clip->Data();
        for (size_t i = 0; i < size_t(asset.clip->Samples()) * size_t(asset.clip->Channels()); ++i)
            peak = std::max(peak, std::fabs(data[i]));
        peak *= item->masterVolume;
        if (peak > bestPeak) {
            bestPeak = peak;
            best = item;
        }
    }
    return best;
}

TEST(MixCeiling, AKeyAloneHasHeadroomAndNoCrowdReachesTheCeiling) {
    TempDir dir;
    AppSettings s = KeyboardSettings(dir.path);
    HeadlessApp app(s);
    ASSERT_TRUE(StepUntilKeyboardReady(app, 2000, std::chrono::microseconds(200)));
    app.Step(90);

    auto press = [&](const std::vector<int>& keys) {
        for (size_t i = 0; i < keys.size(); ++i)
            app.Down(static_cast<int>(i), KeyPoint(keys[i]));
    };
    auto lift = [&](const std::vector<int>& keys) {
        for (size_t i = 0; i < keys.size(); ++i)
            app.Up(static_cast<int>(i), KeyPoint(keys[i]));
    };
    struct Crowd {
        const char* name;
        std::vector<int> keys;
    };
    const std::vector<Crowd> crowds = {
        {"G4 + A4", {32, 34}},
        {"C-E-G", {25, 29, 32}},
        {"ten fingers", {25, 26, 27, 28, 29, 30, 31, 32, 33, 34}},
    };
    ValueResources& catalogue = *ValueResources::instance;
    for (const auto& profile : catalogue.profiles) {
        SCOPED_TRACE(profile->key);
        ASSERT_TRUE(Load(app, profile));
        press({25});
        const Heard alone = Listen(app, 20);
        lift({25});
        Listen(app, 60);
        std::printf("%-10s middle C alone %6.1f dBFS", profile->key.c_str(), 20 * std::log10(alone.peak));
        EXPECT_LT(alone.peak, 0.5f) << "a key alone keeps 6 dB of headroom";
        EXPECT_LT(alone.peak, platform::PeakLimiter::Threshold) << "the limiter leaves a key alone untouched";
        for (const Crowd& c : crowds) {
            SCOPED_TRACE(c.name);
            press(c.keys);
            const Heard h = Listen(app, 30);
            lift(c.keys);
            Listen(app, 60);
            std::printf(" | %s %5.1f", c.name, 20 * std::log10(h.peak));
            EXPECT_LT(h.peak, platform::PeakLimiter::Ceiling);
            EXPECT_LT(h.flatTops, 4);
        }
        std::printf("\n");
    }

    // The loudest rhythm, chord loop and pad at once, with a chord on the keys.
    auto ritm = Loudest(catalogue.ritms, [](RitmData& r) -> ClipAsset& { return r.loop; });
    auto acord = Loudest(catalogue.acords, [](AcordData& a) -> ClipAsset& { return a.audioClipLoop; });
    auto pad = Loudest(catalogue.pads, [](PadData& p) -> ClipAsset& { return p.aduioClip; });
    ASSERT_TRUE(ritm && acord && pad);
    OrgRitmSystem::Play(ritm);
    OrgAcordSystem::Play(acord);
    OrgPadSystem::Play(pad);
    Listen(app, 20);
    const std::vector<int> chord = {25, 29, 32, 37};
    press(chord);
    const Heard all = Listen(app, 80);
    lift(chord);
    std::printf("accompaniment (%s, %s, %s) with a chord: %.1f dBFS\n", ritm->key.c_str(), acord->key.c_str(),
                pad->key.c_str(), 20 * std::log10(all.peak));
    EXPECT_LT(all.peak, platform::PeakLimiter::Ceiling);
    EXPECT_LT(all.flatTops, 4);
}

} // namespace
} // namespace navaz
