// Tunings: their text form, the presets of the Persian modes, and what the keys sound with them
// on the offline mix (pitch to a cent, a sounding note retuned without a click).
#include "KeyboardRig.h"
#include "common/Pitch.h"

#include "formats/Tuning.h"
#include "instrument/DesktopKeyRows.h"
#include "instrument/OrgTuning.h"
#include "persistence/OrgEffect.h"
#include "persistence/OrgProfile.h"
#include "persistence/TuningPresets.h"
#include "platform/audio/AudioRenderer.h"

#include <cstdio>

namespace navaz::testing {
namespace {

constexpr int Rate = 48000;

const TuningPresets& Shipped() {
    static const TuningPresets p = [] {
        auto r = TuningPresets::LoadFile(std::filesystem::path(NAVAZ_ASSETS_DIR) / "tunings.json");
        EXPECT_TRUE(r) << (r ? "" : r.Error().message);
        return r ? *r : TuningPresets{};
    }();
    return p;
}

TEST(TuningText, WritesAndReadsBack) {
    struct Case {
        std::array<float, 12> cents;
        std::string name, text;
    };
    const Case cases[] = {
        {{}, "", "0 0 0 0 0 0 0 0 0 0 0 0"},
        {{0, 0, -50}, "شور دو (وزیری)", "0 0 -50 0 0 0 0 0 0 0 0 0 شور دو (وزیری)"},
        {{-6, 45, -2, -12, -51, -8, 43, -4, 47, 0, -10, -49},
         "Arabic",
         "-6 45 -2 -12 -51 -8 43 -4 47 0 -10 -49 Arabic"},
        {{12.5f, -0.04f, 99.96f, -100}, "12 TET", "12.5 0 100 -100 0 0 0 0 0 0 0 0 12 TET"},
    };
    for (const Case& c : cases) {
        Tuning t{c.name, c.cents};
        EXPECT_EQ(TuningText(t), c.text);
        auto back = ParseTuning(c.text);
        ASSERT_TRUE(back) << c.text << ": " << back.Error().message;
        EXPECT_EQ(back->name, c.name);
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ(back->cents[i], Tuning::Round(c.cents[i])) << c.text << " at " << i;
    }
    // Read leniently: more spaces, a plus sign, more decimals (kept to 0.1 cent).
    auto t = ParseTuning("  +10   0 -33.33 0 0 0 0 0 0 0 0 0");
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(t->cents[0], 10);
    EXPECT_FLOAT_EQ(t->cents[2], -33.3f);
    EXPECT_EQ(t->name, "");
}

TEST(TuningText, RefusesWhatIsNotATuningAndSaysWhy) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "found 0"},
        {"0 0 0 0 0 0 0 0 0 0 0", "found 11"},
        {"0 0 x 0 0 0 0 0 0 0 0 0", "offset 3 \"x\""},
        {"0 0 0 0 0 0 0 0 0 0 0 150", "offset 12 150 is outside"},
        {"0 0 0 0 0 0 0 0 0 0 0 -100.5", "outside"},
        {"0 0 0 0 0 0 0 0 0 0 nan 0", "not a number"},
        {"0 0 0 0 0 0 0 0 0 0 1e3 0", "not a number"},
        {"0 0 0 0 0 0 0 0 0 0 0 0 " + std::string(300, 'a'), "longer than 256"},
    };
    for (const auto& [text, why] : cases) {
        auto t = ParseTuning(text);
        ASSERT_FALSE(t) << text;
        EXPECT_NE(t.Error().message.find(why), std::string::npos) << t.Error().message;
    }
}

TEST(TuningPresets, ShippedPresetsOnTheirTonicsInBothModels) {
    const TuningPresets& p = Shipped();
    const TuningModel* vaziri = p.FindModel("vaziri");
    const TuningModel* farhat = p.FindModel("farhat");
    ASSERT_TRUE(vaziri && farhat);
    EXPECT_EQ(vaziri->koron, 50);
    EXPECT_EQ(farhat->koron, 65);
    for (const char* key : {"equal", "shur", "shur_koron5", "segah", "chahargah", "homayoun", "esfahan",
                            "mahur", "nava", "dashti", "abu_ata", "bayat_tork", "afshari"})
        EXPECT_NE(p.Find(key), nullptr) << key;

    struct Case {
        const char* preset;
        int tonic;
        const TuningModel* model;
        std::map<int, float> altered; // pitch class → cents; every other class 0
        const char* name;
    };
    const Case cases[] = {
        {"shur", 0, vaziri, {{2, -50}}, "شور دو (وزیری)"},
        {"shur", 2, farhat, {{4, -65}}, "شور ر (فرهت)"},
        {"shur", 7, vaziri, {{9, -50}}, "شور سل (وزیری)"},
        {"shur_koron5", 2, vaziri, {{4, -50}, {9, -50}}, "شور با پنجم کرن ر (وزیری)"},
        {"segah", 4, vaziri, {{4, -50}, {11, -50}}, "سه‌گاه می کرن (وزیری)"},
        {"chahargah", 0, farhat, {{2, -65}, {9, -65}}, "چهارگاه دو (فرهت)"},
        {"homayoun", 7, vaziri, {{9, -50}}, "همایون سل (وزیری)"},
        {"esfahan", 7, vaziri, {{4, -50}}, "اصفهان سل (وزیری)"},
        {"nava", 7, vaziri, {{4, -50}}, "نوا سل (وزیری)"},
        {"afshari", 7, farhat, {{9, -65}, {2, -65}}, "افشاری سل (فرهت)"},
        {"esfahan", 11, vaziri, {{8, -50}}, "اصفهان سی (وزیری)"}, // a tonic near the octave wraps
        {"mahur", 5, vaziri, {}, "ماهور و راست‌پنجگاه"},
        {"equal", 9, farhat, {}, "معتدل"},
    };
    for (const Case& c : cases) {
        const TuningPreset* preset = p.Find(c.preset);
        ASSERT_NE(preset, nullptr);
        const Tuning t = p.Make(*preset, c.tonic, *c.model);
        EXPECT_EQ(t.name, c.name);
        for (int pc = 0; pc < 12; ++pc) {
            auto it = c.altered.find(pc);
            EXPECT_EQ(t.cents[pc], it == c.altered.end() ? 0.f : it->second)
                << c.name << " pitch class " << pc;
        }
    }
    // The player's own depth, not a model's: named by it.
    const Tuning own = p.Make(*p.Find("shur"), 2, 40, 40);
    EXPECT_EQ(own.cents[4], -40);
    EXPECT_EQ(own.name, "شور ر (کرن ۴۰)");
}

TEST(TuningPresets, RefusesABrokenFileNamingTheEntry) {
    const std::string names = R"("noteNames": ["a","b","c","d","e","f","g","h","i","j","k","l"])";
    const std::string model = R"("models": [{"key": "m", "name": "M", "koron": 50, "sori": 50}])";
    auto file = [&](const std::string& presets, const std::string& models = "") {
        return "{" + names + "," + (models.empty() ? model : models) + ", \"presets\": [" + presets + "]}";
    };
    const std::pair<std::string, std::string> cases[] = {
        {"[", "is not a JSON object"},
        {file(R"({"key": "s", "name": "S", "tonic": 12, "koron": [2]})"), "presets[0] \"s\": \"tonic\""},
        {file(R"({"key": "s", "name": "S", "tonic": 0, "koron": [12]})"), "not 0 … 11"},
        {file(R"({"key": "s", "name": "S", "tonic": 0, "koron": [2, 2]})"), "repeats"},
        {file(R"({"key": "s", "name": "S", "tonic": 0, "koron": [2], "sori": [2]})"), "both koron and sori"},
        {file(R"({"key": "s", "name": "S", "tonic": 0}, {"key": "s", "name": "T", "tonic": 0})"),
         "presets[1]: the key \"s\" repeats"},
        {file(R"({"key": "s", "name": "S", "tonic": 0})",
              R"("models": [{"key": "m", "name": "M", "koron": 0, "sori": 50}])"),
         "models[0] \"m\": \"koron\" must be 1 … 100"},
        {R"({"noteNames": ["a"], )" + model + R"(, "presets": []})", "noteNames: twelve names"},
    };
    for (const auto& [text, why] : cases) {
        auto r = TuningPresets::LoadText(text);
        ASSERT_FALSE(r) << text;
        EXPECT_NE(r.Error().message.find(why), std::string::npos) << r.Error().message;
    }
}

// A key of the piano held for `seconds`, in the tuning given; its sound from the press on.
std::vector<float> HoldKey(KeyboardRig& rig, int keyId, const Tuning& tuning, float seconds) {
    OrgTuning::instance->Apply(tuning);
    OrgKey& key = rig.Key(keyId);
    std::vector<float> left;
    key.RecorderPressStatusEvent(true);
    for (int s = 0; s < static_cast<int>(seconds * 40); ++s) {
        rig.Step();
        for (size_t i = 0; i < rig.lastMix.size(); i += 2)
            left.push_back(rig.lastMix[i]);
    }
    key.RecorderPressStatusEvent(false);
    rig.Step(60); // the release is over before the next note
    return left;
}

// The pitch a key sounds in a tuning against the same key in equal temperament: the same sample
// at another rate, so the set's own tuning and the measurement's bias drop out.
TEST(TuningPitch, KeysSoundAtThePresetsCentsWithinACent) {
    KeyboardRig rig("piano");
    ASSERT_TRUE(rig.WaitReady());
    ASSERT_TRUE(OrgTuning::instance);
    const TuningPresets& p = Shipped();
    struct Case {
        const char* preset;
        int tonic;
        const char* model;
        int keyId;
        float cents;
    };
    const Case cases[] = {
        {"shur", 0, "vaziri", 29, 0},        // E in Shur on C: natural
        {"shur", 0, "vaziri", 27, -50},      // D koron in Shur on C
        {"shur", 2, "vaziri", 29, -50},      // E koron in Shur on D
        {"shur", 2, "farhat", 29, -65},      // the same on Farhat's neutral seconds
        {"segah", 4, "farhat", 24, -65},     // B koron below middle C (another sample's root)
        {"chahargah", 0, "vaziri", 46, -50}, // A koron two octaves up
    };
    const std::vector<float> reference29 = HoldKey(rig, 29, Tuning{}, 0.8f);
    const double et29 = Fundamental(reference29, Rate / 5, Rate / 2, MidiHz(KeyboardRange::MidiPitch(29)));
    // The set is near equal temperament in the first place (its own samples: E4 measures +5 cents).
    EXPECT_NEAR(Cents(et29, MidiHz(KeyboardRange::MidiPitch(29))), 0, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " on " + std::to_string(c.tonic) + ", key " +
                     std::to_string(c.keyId));
        const Tuning t = p.Make(*p.Find(c.preset), c.tonic, *p.FindModel(c.model));
        ASSERT_EQ(t.Cents(KeyboardRange::PitchClassOfKeyId(c.keyId)), c.cents);
        const double nominal = MidiHz(KeyboardRange::MidiPitch(c.keyId));
        // The tuned note reads the same stretch of its sample at a higher or lower rate: measured
        // over the same stretch, a decaying, beating tone compares like for like.
        const double k = std::exp2(c.cents / 1200.0);
        const int periods = static_cast<int>(0.04 * nominal);
        const double et =
            Fundamental(HoldKey(rig, c.keyId, Tuning{}, 0.8f), Rate / 5, Rate / 2, nominal, periods);
        const double tuned = Fundamental(HoldKey(rig, c.keyId, t, 0.8f), static_cast<size_t>(Rate / 5 / k),
                                         static_cast<size_t>(Rate / 2 / k), nominal * k, periods);
        std::printf("%-10s key %2d: %.3f Hz equal, %.3f Hz tuned, %+.2f cents (preset %+.1f)\n", c.preset,
                    c.keyId, et, tuned, Cents(tuned, et), c.cents);
        EXPECT_NEAR(Cents(tuned, et), c.cents, 1.0);
    }
}

// Largest energy of the signal's second difference in a 1 ms window of [from, to): what a click
// (a step in the waveform or its slope) raises.
double Roughness(const std::vector<float>& x, size_t from, size_t to) {
    double worst = 0;
    for (size_t w = from; w + 48 <= to; w += 48) {
        double e = 0, level = 0;
        for (size_t i = w; i < w + 48; ++i) {
            const double d = x[i + 1] - 2.0 * x[i] + x[i - 1];
            e += d * d;
            level += double(x[i]) * x[i];
        }
        if (level > 0) worst = std::max(worst, e / level);
    }
    return worst;
}

// The strip toggled while a sustained note sounds: the note bends to koron within a few
// milliseconds, with no click and no dip in its level, and holds the new pitch to a cent. Each
// stretch is compared with the same stretch of the sample in a take that stays in equal
// temperament (the accordion's two reeds beat, so only like compares with like).
TEST(TuningPitch, ASoundingNoteGlidesToTheNewTuningWithoutAClick) {
    KeyboardRig rig("accordion"); // looped: the level stays steady while held
    ASSERT_TRUE(rig.WaitReady());
    OrgTuning& tuning = *OrgTuning::instance;
    tuning.SetDepths(50, 50);
    *rig.manager->currentProfile->effect = [] {
        OrgEffect e;
        e.openSpeed = -1;
        e.closeSpeed = -1;
        return e;
    }();
    constexpr int KeyE = 29;
    constexpr int SwitchStep = 24;
    auto take = [&](bool toggle) {
        tuning.Apply(Tuning{});
        OrgKey& key = rig.Key(KeyE);
        std::vector<float> left;
        key.RecorderPressStatusEvent(true);
        for (int s = 0; s < 56; ++s) {
            if (toggle && s == SwitchStep) tuning.Toggle(4); // E: natural → koron
            rig.Step();
            for (size_t i = 0; i < rig.lastMix.size(); i += 2)
                left.push_back(rig.lastMix[i]);
        }
        key.RecorderPressStatusEvent(false);
        rig.Step(4);
        return left;
    };
    const std::vector<float> steady = take(false);
    const std::vector<float> switched = take(true);
    EXPECT_NE(std::find(rig.recorder.events.begin(), rig.recorder.events.end(),
                        "tune 0 0 0 0 -50 0 0 0 0 0 0 0 کوک من"),
              rig.recorder.events.end());

    // The switch is heard once the output stage's delay has passed.
    const size_t at = static_cast<size_t>(SwitchStep) * KeyboardRig::FramesPerStep +
                      platform::AudioRenderer::OutputDelayFrames;
    const double k = std::exp2(-50 / 1200.0);
    const double nominal = MidiHz(KeyboardRange::MidiPitch(KeyE));
    const int periods = static_cast<int>(0.04 * nominal);
    // Where the steady take reads what the switched one reads at `t` (t after the switch).
    auto same = [&](size_t t) { return at + static_cast<size_t>((double(t) - at) * k); };
    auto cents = [&](size_t from, size_t n) {
        const double a = Fundamental(switched, from, n, nominal * k, periods);
        const double b = Fundamental(steady, same(from), static_cast<size_t>(n * k), nominal, periods);
        return Cents(a, b);
    };
    const double settled = cents(at + Rate / 10, Rate / 3);
    // 10..30 ms after the switch the glide is over.
    const double early = cents(at + Rate / 100, Rate / 50);
    std::printf("after the switch: %+.2f cents settled, %+.2f cents 10-30 ms after\n", settled, early);
    EXPECT_NEAR(settled, -50, 1.0);
    EXPECT_NEAR(early, -50, 2.0);

    // No click: the roughest millisecond around the switch is no rougher than the roughest of a
    // steady stretch of the same note, and the level does not dip or jump.
    const double calm = Roughness(switched, at - Rate / 2, at - Rate / 4);
    const double around = Roughness(switched, at - Rate / 100, at + Rate / 40);
    std::printf("roughness: steady %.3g, around the switch %.3g\n", calm, around);
    EXPECT_LT(around, calm * 1.5);
    auto rms = [](const std::vector<float>& x, size_t from, size_t n) {
        double s = 0;
        for (size_t i = from; i < from + n; ++i)
            s += double(x[i]) * x[i];
        return std::sqrt(s / n);
    };
    double worst = 0;
    for (size_t w = at - Rate / 50; w < at + Rate / 20; w += Rate / 1000) {
        const double gain = rms(switched, w, Rate / 500) / rms(steady, w < at ? w : same(w), Rate / 500);
        worst = std::max(worst, std::fabs(gain - 1));
    }
    std::printf("level against the steady take, 2 ms windows: within %.1f %%\n", 100 * worst);
    EXPECT_LT(worst, 0.1);
}

TEST(TuningState, TheStripTheModifierAndTheStoredTunings) {
    KeyboardRig rig("piano");
    ASSERT_TRUE(rig.WaitReady());
    OrgTuning& t = *OrgTuning::instance;
    using A = OrgTuning::Accidental;
    t.SetDepths(40, 30);
    t.Apply(Tuning{});
    // natural → koron → sori → natural, at the player's depths
    const std::pair<A, float> cycle[] = {{A::Koron, -40}, {A::Sori, 30}, {A::Natural, 0}};
    for (const auto& [state, cents] : cycle) {
        t.Toggle(2);
        EXPECT_EQ(t.StateOf(2), state);
        EXPECT_EQ(t.Current().cents[2], cents);
    }
    // Alt held over a key: koron while held, counted per pitch class, back after.
    t.HoldKoron(4);
    t.HoldKoron(4);
    EXPECT_EQ(t.Current().cents[4], -40);
    EXPECT_EQ(t.Base().cents[4], 0);
    t.ReleaseKoron(4);
    EXPECT_EQ(t.Current().cents[4], -40);
    t.ReleaseKoron(4);
    EXPECT_EQ(t.Current().cents[4], 0);

    // A preset at the player's depths, stored in a slot, survives a new scene.
    ASSERT_TRUE(t.ApplyPreset("segah", 4));
    EXPECT_EQ(t.Current().name, "سه‌گاه می کرن (کرن ۴۰)");
    t.StoreSlot(2);
    t.Apply(Tuning{});
    EXPECT_FALSE(t.HasSlot(1));
    EXPECT_FALSE(t.RecallSlot(1));
    ASSERT_TRUE(t.RecallSlot(2));
    EXPECT_EQ(t.Current().cents[11], -40);
    // A changed depth moves the koron keys with it.
    t.SetDepths(60, 30);
    EXPECT_EQ(t.Current().cents[4], -60);
    EXPECT_EQ(t.Current().cents[11], -60);
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::tuning, ""), TuningText(t.Base()));

    // A song sounds in its own tuning and gives the player's back.
    t.BeginSong();
    EXPECT_TRUE(t.Current().IsEqualTemperament());
    t.SongTuning(*ParseTuning("0 0 -50 0 0 0 0 0 0 0 0 0 song"));
    EXPECT_EQ(t.Current().cents[2], -50);
    t.EndSong();
    EXPECT_EQ(t.Current().cents[11], -60);
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::tuning, ""), TuningText(t.Base()));
}

// Alt held over a computer key: that note starts koron, the change and its end are told to the
// recorder around the note, and the note keeps its koron through its release.
TEST(TuningState, AltMakesTheNextComputerKeyKoronWhileItIsHeld) {
    KeyboardRig rig("piano");
    ASSERT_TRUE(rig.WaitReady());
    OrgTuning& t = *OrgTuning::instance;
    t.SetDepths(50, 50);
    t.Apply(Tuning{});
    const int base = DesktopKeyRows::BaseKeyId(*rig.manager, *rig.manager->cameraKeyboard);
    const int keyE = base + 4; // 'c' on the lower row
    const auto e = static_cast<engine::KeyCode>('c');
    auto play = [&](bool alt) {
        rig.recorder.events.clear();
        if (alt) rig.In().KeyDown(engine::KeyCode::LeftAlt);
        rig.In().KeyDown(e);
        std::vector<float> left;
        for (int s = 0; s < 32; ++s) {
            rig.Step();
            if (s == 0 && alt) rig.In().KeyUp(engine::KeyCode::LeftAlt); // Alt may go first
            if (s == 0) {
                EXPECT_EQ(t.Current().cents[4], alt ? -50.f : 0.f);
            }
            for (size_t i = 0; i < rig.lastMix.size(); i += 2)
                left.push_back(rig.lastMix[i]);
        }
        EXPECT_EQ(t.Current().cents[4], alt ? -50.f : 0.f) << "koron as long as the key is held";
        rig.In().KeyUp(e);
        rig.Step(2);
        EXPECT_EQ(t.Current().cents[4], 0.f);
        rig.Step(60);
        return left;
    };
    const std::vector<float> natural = play(false);
    const std::vector<float> koron = play(true);
    const std::string midi = std::to_string(KeyboardRange::MidiNumber(keyE));
    const std::vector<std::string> told = {"tune 0 0 0 0 -50 0 0 0 0 0 0 0", "down " + midi + " touch",
                                           "up " + midi, "tune 0 0 0 0 0 0 0 0 0 0 0 0"};
    EXPECT_EQ(rig.recorder.events, told);
    const double nominal = MidiHz(KeyboardRange::MidiPitch(keyE)), k = std::exp2(-50 / 1200.0);
    const int periods = static_cast<int>(0.04 * nominal);
    const double a = Fundamental(natural, Rate / 10, Rate / 2, nominal, periods);
    const double b = Fundamental(koron, static_cast<size_t>(Rate / 10 / k), static_cast<size_t>(Rate / 2 / k),
                                 nominal * k, periods);
    EXPECT_NEAR(Cents(b, a), -50, 1.0);
}

TEST(TuningState, AStoredTuningThatDoesNotReadIsNotUsedAndNotLost) {
    TempDir dir("tuning-store");
    engine::World world;
    world.GetScene().Services().Emplace<SaveSystem::Wiring>().dataFolder = dir.path;
    std::vector<std::string> lines;
    world.SetLog([&](engine::LogLevel, std::string_view text) { lines.emplace_back(text); });
    SaveSystem::Load();
    SaveSystem::SetString(SaveKeys::tuning, "0 0 -50 0 oops");
    SaveSystem::SetString(SaveKeys::TuningSlot(0), "0 0 0 0 0 0 0 0 0 0 0 500");
    auto& t = world.GetScene().CreateNode("Tuning").AddComponent<OrgTuning>();
    EXPECT_TRUE(t.Current().IsEqualTemperament());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("offset 5 \"oops\""), std::string::npos) << lines.back();
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::tuning, ""), "0 0 -50 0 oops");
    EXPECT_TRUE(t.HasSlot(0));
    EXPECT_FALSE(t.RecallSlot(0));
    EXPECT_NE(lines.back().find("outside"), std::string::npos) << lines.back();
}

} // namespace
} // namespace navaz::testing
