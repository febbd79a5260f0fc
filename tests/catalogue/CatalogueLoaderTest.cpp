/*
 * Loads catalogues and checks both outcomes: the records built from good JSON and the error text
 * for bad JSON. The fixture pairs a small JSON catalogue with a temporary assets folder that holds
 * just the files it refers to; the refusal cases each damage a new copy of that JSON. The shipped
 * catalogue is then loaded against the real assets at full keyboard size. Lookups through
 * ValueResources and GameManager go by the static instance pointer, so tests that need them point
 * it at the loaded result and set it back to nullptr before that result dies.
 */
#include "persistence/CatalogueLoader.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "instrument/KeyboardRange.h"
#include "persistence/GameManager.h"
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

using navaz::CatalogueLoader;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A tiny assets folder: two samples of folder "p", a rhythm loop and a pad.
class CatalogueLoaderTest : public ::testing::Test {
  protected:
    // The files hold one byte, not audio. Loading succeeds with them, so these tests depend on the
    // files being there and not on their content.
    void SetUp() override {
        fs::create_directories(dir / "Sonavir/p");
        fs::create_directories(dir / "clips");
        // These names must match the ones in Valid(). No file exists for the middle key, because
        // that key borrows the sample of entry 0.
        for (const char* f : {"Sonavir/p/C2.ogg", "Sonavir/p/E2.ogg", "clips/loop.ogg", "clips/pad.ogg"})
            std::ofstream(dir / f) << "x";
    }

    // Parsed anew on each call, so a case can damage its copy without touching the next one. The
    // middle key entry shares entry 0 and plays it at 2^(1/12) = 1.0594631, one semitone up. Field
    // names keep the spelling the refusal cases use, such as "aduioClip"; change them together.
    static json Valid() {
        return json::parse(R"({
          "defaultCoins": 300, "perVideoValueCoins": 20, "videoCoin_videoLengthTimer": 600,
          "videoCoin_earnCount": 50, "buy_videoCoin_videoLengthTimer": 300,
          "uploadEarnXp": 10, "rateClipEarnXp": 2, "levelupGiftCoins": 25,
          "levelToMaxXp": [{"time": 1, "value": 10}, {"time": 11, "value": 110}],
          "avgRateToFillStarAmount": [{"time": 0, "value": 0}, {"time": 5, "value": 1}],
          "_saz_display_color": "#2FA3A0",
          "effects": [{"key": "soft", "closeSpeed": 2, "lerpMode": true}],
          "profiles": [{"key": "p", "forlder": "p", "effect": "soft", "defaultUnlock": true,
                        "keys": [{"audioFileName": "C2"}, {"_refIndex": 0, "_customPitch": 1.0594631},
                                 {"audioFileName": "E2"}]}],
          "ritms": [{"key": "r", "loop": "clips/loop.ogg", "masterVolume": 0.6, "bpm": 90, "beatsPerBar": 4, "bars": 2}],
          "pads": [{"key": "p", "aduioClip": "clips/pad.ogg"}],
          "avatars": [{"key": "a1"}, {"key": "a2"}], "defaultAvatar": "a2",
          "chapters": [{"key": "c1", "levels": [{"key": "c1_1"}, {"key": "c1_2"}]},
                       {"key": "c2", "levels": [{"key": "c2_1"}]}],
          "dailyGift": [{"type": "Coin", "data": "50"}, {"type": "Item", "dataItem": "RitmData_r"}]
        })");
    }

    // The fixture's keyboard has three keys, one per entry of its profile.
    CatalogueLoader::Result Load(const json& j) { return CatalogueLoader::LoadText(j.dump(), dir.path, 3); }

    // GoogleTest builds a new fixture object for each test, so each one gets its own folder. Its
    // path is the assets root that Load passes on.
    TempDir dir{"catalogue"};
};

TEST_F(CatalogueLoaderTest, ReadsEveryKindOfRecordAndValue) {
    auto r = Load(Valid());
    ASSERT_TRUE(r) << r.Error().message;
    const auto& v = **r;
    EXPECT_EQ(v.defaultCoins, 300);
    EXPECT_EQ(v.buy_videoCoin_videoLengthTimer, 300);
    // Level 6 lies halfway between the points (1, 10) and (11, 110): 10 + 100 * 5 / 10 = 60.
    EXPECT_FLOAT_EQ(v.levelToMaxXp.Evaluate(6), 60.f);
    ASSERT_EQ(v.profiles.size(), 1u);
    const auto& p = *v.profiles[0];
    EXPECT_EQ(p.effect->key, "soft");
    EXPECT_TRUE(p.effect->lerpMode);
    // Three entries, but the middle one has a _refIndex and so owns no file.
    EXPECT_EQ(p.OwningEntryCount(), 2);
    EXPECT_EQ(p.keys[1]._refIndex, 0);
    EXPECT_FLOAT_EQ(p.keys[1]._customPitch, 1.0594631f);
    EXPECT_FLOAT_EQ(v.ritms[0]->masterVolume, 0.6f);
    // The rhythm has no "start" in the JSON, and the record must be able to tell that apart from a
    // given value.
    EXPECT_FALSE(v.ritms[0]->start.Authored());
    // 60 / 90 s a beat times 4 beats is about 2.667 s a bar.
    EXPECT_DOUBLE_EQ(v.ritms[0]->tempo.BarSeconds(), 60.0 / 90 * 4);
    EXPECT_EQ(v.ritms[0]->tempo.bars, 2);
    EXPECT_FALSE(v.pads[0]->tempo.Known()); // none given: not known
    // The second avatar is the default here, so simply taking the first of the list would fail.
    EXPECT_EQ(v.defaultAvatar->key, "a2");
    ASSERT_EQ(v.dailyGift.size(), 2u);
    // "RitmData_r" names the item by class and key; the loader turns that text into a pointer to
    // the record.
    EXPECT_EQ(v.dailyGift[1].dataItem->GetKey(), "RitmData_r");
    // The middle byte of #2FA3A0 is A3, 163 of 255, or about 0.639.
    EXPECT_NEAR(v._saz_display_color.g, 0xA3 / 255.f, 1e-6);
    // A profile and a pad may share a key: keys are unique per class only.
    EXPECT_EQ(v.pads[0]->key, "p");
    ASSERT_EQ(v.chapters.size(), 2u);
    EXPECT_EQ(v.chapters[1]->levels[0]->key, "c2_1");

    // The getters read through this raw pointer while r keeps the ownership, so it must be cleared
    // before r goes out of scope.
    navaz::ValueResources::instance = r->get();
    auto avatars = navaz::ValueResources::GetAvatars();
    avatars.clear(); // callers own the list they get
    EXPECT_EQ(navaz::ValueResources::GetAvatars().size(), 2u);
    EXPECT_EQ(navaz::ValueResources::GetAvatarByKey("a2"), v.avatars[1]);
    // The lookup is case-sensitive and answers an unknown key with nullptr.
    EXPECT_EQ(navaz::ValueResources::GetAvatarByKey("A2"), nullptr);
    EXPECT_EQ(navaz::ValueResources::GetProfiles().front()->key, "p");
    navaz::ValueResources::instance = nullptr;
    // Without an instance the list getter returns an empty list.
    EXPECT_TRUE(navaz::ValueResources::GetRitms().empty());
}

// Each broken catalogue is refused whole, and the message names the entry at fault.
TEST_F(CatalogueLoaderTest, RefusesABrokenCatalogueNamingTheEntry) {
    // breakIt edits a valid catalogue in place. mentions are fragments that must all occur in the
    // message, so the rest of its wording is free to change.
    struct Case {
        const char* name;
        std::function<void(json&)> breakIt;
        std::vector<std::string> mentions;
    };
    const std::vector<Case> cases = {
        {"missing sample",
         [](json& j) { j["profiles"][0]["keys"][2]["audioFileName"] = "G#2"; },
         {"profiles[0] \"p\" key entry 2", "Sonavir/p/G#2.ogg", "missing"}},
        {"missing clip",
         [](json& j) { j["ritms"][0]["loop"] = "clips/gone.ogg"; },
         {"ritms[0] \"r\"", "clips/gone.ogg"}},
        {"clip path leaving assets",
         [](json& j) { j["pads"][0]["aduioClip"] = "../clips/pad.ogg"; },
         {"pads[0] \"p\"", "leaves the assets"}},
        {"duplicate key", [](json& j) { j["avatars"][1]["key"] = "a1"; }, {"avatars[1] \"a1\"", "duplicate"}},
        {"a loop of part of a bar",
         [](json& j) {
             // update() overwrites the given fields and keeps the others. With 1.5 bars the loop
             // would end in the middle of a bar, so the count must be whole.
             j["ritms"][0].update({{"bpm", 120}, {"beatsPerBar", 4}, {"bars", 1.5}});
         },
         {"ritms[0] \"r\"", "whole"}},
        {"a tempo without its bars",
         [](json& j) {
             // The pad is used because it has no tempo in Valid(); the rhythm already has "bars",
             // which update() would leave in place.
             j["pads"][0].update({{"bpm", 120}, {"beatsPerBar", 4}});
         },
         {"pads[0] \"p\"", "lacks \"bars\""}},
        {"a tempo of nothing",
         [](json& j) {
             // A beat lasts 60 / bpm seconds, which has no value at 0.
             j["ritms"][0].update({{"bpm", 0}, {"beatsPerBar", 4}, {"bars", 2}});
         },
         {"ritms[0] \"r\"", "above 0"}},
        {"curve not increasing",
         [](json& j) { j["levelToMaxXp"][1]["time"] = 1; },
         {"levelToMaxXp", "bad curve"}},
        {"empty curve",
         [](json& j) { j["avgRateToFillStarAmount"] = json::array(); },
         {"avgRateToFillStarAmount"}},
        {"curve missing", [](json& j) { j.erase("levelToMaxXp"); }, {"levelToMaxXp"}},
        {"sharing a sharing entry",
         [](json& j) {
             // Assigning the whole object also drops "audioFileName". Entry 2 then points to entry
             // 1, which itself points to entry 0: sharing may go one step only, straight to an
             // entry with a file.
             j["profiles"][0]["keys"][2] = {{"_refIndex", 1}};
         },
         {"profiles[0] \"p\"", "key entry 2", "owns no file"}},
        {"sharing past the end",
         [](json& j) { j["profiles"][0]["keys"][1]["_refIndex"] = 9; },
         {"key entry 1", "does not exist"}},
        {"zero rate",
         [](json& j) { j["profiles"][0]["keys"][1]["_customPitch"] = 0; },
         {"key entry 1", "rate"}},
        {"unknown effect",
         [](json& j) { j["profiles"][0]["effect"] = "loud"; },
         {"profiles[0] \"p\"", "loud"}},
        {"wrong field type",
         [](json& j) { j["ritms"][0]["masterVolume"] = "0.6"; },
         {"ritms[0] \"r\"", "masterVolume"}},
        {"unknown gift item",
         [](json& j) { j["dailyGift"][1]["dataItem"] = "RitmData_zz"; },
         {"dailyGift[1]", "RitmData_zz"}},
        {"bad colour", [](json& j) { j["_saz_display_color"] = "teal"; }, {"_saz_display_color", "teal"}},
        {"unknown default avatar",
         [](json& j) { j["defaultAvatar"] = "nobody"; },
         {"defaultAvatar", "nobody"}},
        {"entry that is not an object", [](json& j) { j["ritms"][0] = 3; }, {"ritms[0]", "not an object"}},
        {"key table that is not a list",
         [](json& j) { j["profiles"][0]["keys"] = "C2"; },
         {"profiles[0] \"p\"", "keys"}},
        {"key table one short",
         [](json& j) { j["profiles"][0]["keys"].erase(2); },
         {"profiles[0] \"p\"", "2 key entries", "3 keys"}},
        {"key table one long",
         [](json& j) {
             // The added entry is valid in itself, so the count of 4 against 3 keys is the only
             // fault.
             j["profiles"][0]["keys"].push_back({{"_refIndex", 0}});
         },
         {"profiles[0] \"p\"", "4 key entries", "3 keys"}},
        {"level key again in another chapter",
         [](json& j) { j["chapters"][1]["levels"][0]["key"] = "c1_2"; },
         {"chapters[1] \"c2\" levels[0] \"c1_2\"", "duplicate"}},
        {"whole number out of range", [](json& j) { j["defaultCoins"] = 1e12; }, {"defaultCoins"}},
        {"catalogue that is a list", [](json& j) { j = json::array(); }, {"not a JSON object"}},
        {"unknown default profile",
         [](json& j) { j["defaultProfile"] = "harp"; },
         {"defaultProfile", "harp"}},
        {"missing sound effect",
         [](json& j) {
             // The nested braces make an object with one member, since nlohmann reads a list of
             // pairs that start with a string as an object.
             j["soundEffects"] = {{"audioFx", "clips/none.ogg"}};
         },
         {"soundEffects \"audioFx\"", "clips/none.ogg"}},
    };
    // Checks inside the loop are EXPECT, not ASSERT, so one failing case does not hide those after
    // it; the trace names the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json j = Valid();
        c.breakIt(j);
        auto r = Load(j);
        EXPECT_FALSE(r);
        // A catalogue that loaded by mistake has no error to read, so its fragments are skipped.
        if (r) continue;
        for (const std::string& m : c.mentions)
            EXPECT_NE(r.Error().message.find(m), std::string::npos) << r.Error().message;
    }
}

// Covers refusals that come before any record is looked at: text that breaks off, and a file that
// does not exist, whose name must be in the message.
TEST_F(CatalogueLoaderTest, RefusesTextThatIsNotJson) {
    auto r = CatalogueLoader::LoadText("{\"profiles\": [", dir.path, 3);
    ASSERT_FALSE(r);
    EXPECT_NE(r.Error().message.find("not valid JSON"), std::string::npos);
    auto missing = CatalogueLoader::LoadFile(dir / "none.json", dir.path, 3);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().message.find("none.json"), std::string::npos);
}

// The shipped catalogue must load against the shipped assets.
TEST(ShippedCatalogue, LoadsWithEveryProfileCoveringTheKeyboard) {
    // The real key count takes the place of the fixture's 3, so each profile needs one entry per
    // key of the keyboard.
    auto r = CatalogueLoader::LoadFile(fs::path(NAVAZ_ASSETS_DIR) / "catalogue.json", NAVAZ_ASSETS_DIR,
                                       navaz::KeyboardRange::KeyCount);
    ASSERT_TRUE(r) << r.Error().message;
    const navaz::ValueResources& v = **r;
    ASSERT_GE(v.profiles.size(), 6u);
    for (const auto& p : v.profiles) {
        SCOPED_TRACE(p->key);
        // An ASSERT, because the loop below indexes all 61 entries.
        ASSERT_EQ(p->keys.size(), 61u);
        // A sharing key plays its owner's sample at the equal-tempered rate for the distance.
        for (int i = 0; i < 61; ++i) {
            const auto& k = p->keys[i];
            // A key with its own file is its own root, at distance 0 and rate 1. One sharing from
            // two keys below needs 2^(2/12), about 1.12246; from one key above, 2^(-1/12), about
            // 0.94387.
            const int root = k.OwnsFile() ? i : k._refIndex;
            // No sample is stretched by more than two semitones either way.
            EXPECT_LE(std::abs(i - root), 2) << i;
            EXPECT_NEAR(k._customPitch, std::pow(2.0, (i - root) / 12.0), 1e-5) << i;
        }
    }
    EXPECT_EQ(v.defaultProfile->key, "santur");
    EXPECT_TRUE(v.defaultProfile->defaultUnlock);
    EXPECT_TRUE(v.soundEffects.count("audioFx"));
}

// The XP each level asks, levels 1 to 100, against the key points' exact arithmetic: plain
// whole key points give whole needs where the line meets a whole number.
TEST(ShippedCatalogue, EveryLevelAsksExactlyTheExperienceOfItsCurve) {
    // The file is read twice: by the loader for the curve under test, and as raw JSON for the
    // expected values, which are worked out in whole numbers free of float rounding.
    const fs::path file = fs::path(NAVAZ_ASSETS_DIR) / "catalogue.json";
    auto r = CatalogueLoader::LoadFile(file, NAVAZ_ASSETS_DIR, navaz::KeyboardRange::KeyCount);
    ASSERT_TRUE(r) << r.Error().message;
    std::ifstream in(file);
    const json points = json::parse(in)["levelToMaxXp"];
    ASSERT_GE(points.size(), 2u);
    for (const json& p : points)
        ASSERT_TRUE(p["time"].is_number_integer() && p["value"].is_number_integer()) << p;
    // Together with the next check this puts levels 1 to 100 within the points, so the search for
    // hi below stops before the end of the list.
    ASSERT_LE(points.front()["time"].get<int>(), 1);
    ASSERT_GE(points.back()["time"].get<int>(), 100);
    // MaxXpOfLevel takes only a level and finds the curve through this pointer.
    navaz::ValueResources::instance = r->get();
    for (int level = 1; level <= 100; ++level) {
        // Starts at 1 so that hi - 1 exists even for level 1. A level exactly on a point uses the
        // segment that ends there, and the formula then gives v1.
        size_t hi = 1;
        while (points[hi]["time"].get<int>() < level)
            ++hi;
        const json &a = points[hi - 1], &b = points[hi];
        // Tangents would bend the segment, and the straight-line formula below would no longer
        // apply.
        ASSERT_FALSE(a.contains("outTangent") || b.contains("inTangent")) << "a plain segment";
        const int64_t t0 = a["time"], v0 = a["value"], t1 = b["time"], v1 = b["value"];
        // v0 + (v1 - v0)(level - t0)/(t1 - t0), truncated as the level table does; needs grow.
        ASSERT_GE(v1, v0);
        // Multiplying before dividing keeps the fraction until the end: from (1, 10) to (4, 20),
        // level 2 gives 10 + 10 * 1 / 3 = 13.
        const int64_t want = v0 + (v1 - v0) * (level - t0) / (t1 - t0);
        EXPECT_EQ(navaz::GameManager::MaxXpOfLevel(level), want) << "level " << level;
    }
    navaz::ValueResources::instance = nullptr;
}

} // namespace
