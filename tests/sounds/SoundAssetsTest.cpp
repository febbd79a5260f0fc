// The committed sounds are what players hear: these tests decode every file the
// manifest names and check the promises the keyboard and the accompaniment rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/audio/AudioClip.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::AudioClip;

// The base directory comes from a compile-time macro, so the tests find the assets whatever
// directory they are run from.
const fs::path Assets = NAVAZ_ASSETS_DIR;
constexpr int Rate = 48000;

// The manifest is parsed on the first call and shared by all tests. A missing or malformed file
// makes the parse throw, which fails the calling test. The reference is const, so operator[]
// cannot add a missing key: the names looked up with it must exist.
const json& Manifest() {
    static const json manifest = [] {
        std::ifstream in(Assets / "sound-manifest.json");
        return json::parse(in);
    }();
    return manifest;
}

// EXPECT is used because ASSERT returns void and cannot compile in a function with a result. A
// failed load therefore still returns, and callers must check the pointer before they dereference
// it.
std::shared_ptr<const AudioClip> Load(const std::string& relative) {
    auto result = AudioClip::LoadOggFile(Assets / relative);
    EXPECT_TRUE(result) << relative << ": " << result.error;
    return result.clip;
}

// Samples are interleaved by frame: frame 10, channel 1 of a stereo clip is element 21. Nothing
// checks the bounds, so callers keep both indexes in range.
float At(const AudioClip& c, std::int64_t frame, int channel) {
    return c.Data()[frame * c.Channels() + channel];
}

// Converts a linear amplitude, with 1.0 as 0 dB. The floor turns digital silence into -240 dB
// instead of minus infinity, so differences between levels stay finite.
double Db(double x) {
    return 20.0 * std::log10(std::max(x, 1e-12));
}

// Takes a copy, so the caller's vector keeps its order, which later per-sample checks index into.
// The list must not be empty. An even count gives the upper middle value: {1, 2, 3, 4} gives 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Frames before any channel first rises above -50 dBFS.
std::int64_t LeadingSilence(const AudioClip& c) {
    // This is about 0.00316 of full scale.
    const float threshold = std::pow(10.0f, -50.0f / 20.0f);
    for (std::int64_t i = 0; i < c.Samples(); ++i)
        for (int ch = 0; ch < c.Channels(); ++ch)
            if (std::fabs(At(c, i, ch)) > threshold) return i;
    // A clip that never crosses the threshold counts as silent for its whole length, so it fails
    // the callers' one-millisecond limit instead of passing as prompt.
    return c.Samples();
}

double Peak(const AudioClip& c) {
    double p = 0;
    for (std::int64_t i = 0; i < c.Samples() * c.Channels(); ++i)
        p = std::max(p, double(std::fabs(c.Data()[i])));
    return p;
}

double LastMillisecondPeak(const AudioClip& c) {
    double p = 0;
    // One millisecond is 48 frames at Rate. The clamp to 0 makes a shorter clip be measured whole
    // instead of from a negative index.
    for (std::int64_t i = std::max<std::int64_t>(0, c.Samples() - Rate / 1000); i < c.Samples(); ++i)
        for (int ch = 0; ch < c.Channels(); ++ch)
            p = std::max(p, double(std::fabs(At(c, i, ch))));
    return p;
}

// Loudest 300 ms window, in dBFS: how loud a note sounds at its strongest.
double LoudestWindowDb(const AudioClip& c) {
    // Windows are 14400 frames long and start every 2400 frames (50 ms), so they overlap and a
    // loud stretch cannot be split between two neighbours and missed.
    const std::int64_t w = Rate * 3 / 10, hop = Rate / 20;
    double best = 0;
    // Only full windows count. A clip shorter than 300 ms has none and reports the -240 dB floor.
    for (std::int64_t s = 0; s + w <= c.Samples(); s += hop) {
        double sum = 0;
        for (std::int64_t i = s; i < s + w; ++i)
            for (int ch = 0; ch < c.Channels(); ++ch)
                sum += double(At(c, i, ch)) * At(c, i, ch);
        // The energy is averaged over frames and channels, so a stereo clip with two equal
        // channels measures the same as its mono version.
        best = std::max(best, std::sqrt(sum / double(w * c.Channels())));
    }
    return Db(best);
}

// The step from the last frame of `a` to the first of `b`, against the
// 99.9th percentile of the sample-to-sample steps in the 50 ms on either side.
// Above 1 the join is a discontinuity nothing nearby explains: a click.
double JoinStep(const AudioClip& a, const AudioClip& b) {
    // The worst channel decides, since a click in one channel is audible by itself. Passing the
    // same clip twice tests its loop seam, from last frame to first. `b` needs at least as many
    // channels as `a`.
    double worst = 0;
    const std::int64_t span = Rate / 20;
    for (int ch = 0; ch < a.Channels(); ++ch) {
        std::vector<double> steps;
        // Starting no earlier than frame 1 keeps the look back at i - 1 inside the clip.
        for (std::int64_t i = std::max<std::int64_t>(1, a.Samples() - span); i < a.Samples(); ++i)
            steps.push_back(std::fabs(At(a, i, ch) - At(a, i - 1, ch)));
        for (std::int64_t i = 1; i < std::min(span, b.Samples()); ++i)
            steps.push_back(std::fabs(At(b, i, ch) - At(b, i - 1, ch)));
        std::sort(steps.begin(), steps.end());
        // With 2400 steps from `a` and 2399 from `b`, the index is 4794 of 4799, so the four
        // largest steps are ignored and a stray spike cannot hide a bad join. The floor avoids
        // dividing by zero when both sides are silent or constant.
        const double typical = std::max(steps[std::size_t(steps.size() * 0.999)], 1e-9);
        worst = std::max(worst, std::fabs(At(b, 0, ch) - At(a, a.Samples() - 1, ch)) / typical);
    }
    return worst;
}

// Lowest and highest 300 ms level in [start, end), in dB from their median. With
// wrap the windows run on past the end into the start, as a looping voice plays.
std::pair<double, double> LevelRangeDb(const AudioClip& c, std::int64_t start, std::int64_t end, bool wrap) {
    const std::int64_t w = Rate * 3 / 10, hop = Rate / 20;
    std::vector<double> levels;
    // Without wrap the last window must fit before `end`, so the range has to hold at least 300 ms
    // or there is no level to take a median of. With wrap, windows may start right up to `end`.
    for (std::int64_t s = start; s + (wrap ? 0 : w) <= end; s += hop) {
        double sum = 0;
        for (std::int64_t i = s; i < s + w; ++i) {
            // In a 96000-frame loop, the window starting at 93600 reads to the end and goes on
            // through frame 11999, so it covers the seam. The wrap is at the clip's full length,
            // so wrapping callers pass the whole clip. Only channel 0 is measured.
            const float v = At(c, i % c.Samples(), 0);
            sum += double(v) * v;
        }
        levels.push_back(Db(std::sqrt(sum / double(w))));
    }
    const double median = Median(levels);
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    return {*lo - median, *hi - median};
}

std::int64_t BarsToSamples(const json& item, int bars) {
    // Rounding happens once, after multiplying by the bars. Four beats at 110 bpm make 104727.27
    // samples, so one bar is 104727, but two bars are 209455, not twice 104727.
    const double exact =
        double(bars) * item["beatsPerBar"].get<int>() * 60.0 * Rate / item["bpm"].get<double>();
    return std::llround(exact);
}

TEST(SoundAssets, EveryKeyPlaysASampleOfItsSetWithinTwoSemitones) {
    const json& keys = Manifest()["keyRange"]["keys"];
    ASSERT_EQ(keys.size(), 61u);
    // One key table serves every instrument set, so each set must contain every sample name the
    // table uses.
    for (const json& set : Manifest()["instruments"]) {
        std::vector<std::string> names;
        for (const json& s : set["samples"])
            names.push_back(s["name"]);
        for (const json& k : keys) {
            const int id = k["keyId"], midi = k["midi"], root = k["rootMidi"];
            SCOPED_TRACE(set["folder"].get<std::string>() + " key " + std::to_string(id));
            // key ids and midiNumbers are stored in songs: they must never drift
            EXPECT_EQ(midi, 35 + id);
            // For example, keyId 25 must have midi 60 and midiNumber 19.
            EXPECT_EQ(k["midiNumber"].get<int>(), midi - 41);
            EXPECT_LE(std::abs(midi - root), 2);
            // The rate is the equal-tempered ratio that shifts the root to the key: two semitones
            // up is about 1.12246, and a key on its own root is 1.
            EXPECT_NEAR(k["rate"].get<double>(), std::pow(2.0, (midi - root) / 12.0), 1e-5);
            EXPECT_NE(std::find(names.begin(), names.end(), k["sample"].get<std::string>()), names.end());
        }
    }
}

TEST(SoundAssets, KeySamplesAnswerAtOnceShareOneLoudnessAndEndAsTheirSetPlaysThem) {
    std::vector<double> setMedians;
    for (const json& set : Manifest()["instruments"]) {
        const bool looped = set["isLoop"];
        std::vector<double> loudness;
        for (const json& s : set["samples"]) {
            const std::string path =
                "Sonavir/" + set["folder"].get<std::string>() + "/" + s["name"].get<std::string>() + ".ogg";
            SCOPED_TRACE(path);
            auto clip = Load(path);
            // This stops the whole test, not just this sample, because everything below reads the
            // clip.
            ASSERT_TRUE(clip);
            EXPECT_EQ(clip->Channels(), 1);
            EXPECT_EQ(clip->Frequency(), Rate);
            EXPECT_EQ(clip->Samples(), s["samples"].get<std::int64_t>());
            EXPECT_EQ(s["loop"].get<bool>(), looped);
            EXPECT_LE(LeadingSilence(*clip), Rate / 1000) << "the key would sound late";
            EXPECT_LT(Db(Peak(*clip)), -0.5);
            if (looped) {
                // a held chord repeats the file every cycle: nothing may mark the turn
                EXPECT_GE(clip->Length(), 1.0) << "a short loop is heard repeating";
                EXPECT_LT(JoinStep(*clip, *clip), 1.0) << "loop seam";
                const auto [lo, hi] = LevelRangeDb(*clip, 0, clip->Samples(), true);
                EXPECT_GT(lo, -6.0) << "the loop dips (a fade or an attack) somewhere, the seam included";
                EXPECT_LT(hi, 6.0);
            } else {
                EXPECT_GE(clip->Length(), 1.5);
                EXPECT_LT(Db(LastMillisecondPeak(*clip)), -60.0) << "the sample is cut off, not faded";
                if (set.contains("sustainSeconds")) {
                    const double held = set["sustainSeconds"];
                    EXPECT_GE(clip->Length(), held + 0.5) << "no room for the closing fade";
                    // Measuring starts one second in, to leave the attack out, and ends where the
                    // sustain does, before the closing fade. sustainSeconds must be at least 1.3
                    // for one window to fit.
                    const auto [lo, hi] = LevelRangeDb(*clip, Rate, std::int64_t(held * Rate), false);
                    EXPECT_GT(lo, -3.0) << "a held note sags before its fade";
                    EXPECT_LT(hi, 3.0) << "a held note swells before its fade";
                }
            }
            loudness.push_back(LoudestWindowDb(*clip));
        }
        // within a set no note jumps out (the brightest top notes may sit a little lower)
        const double median = Median(loudness);
        // Each sample is compared with its own set's median, so a set's overall level does not
        // matter here; that is compared between sets at the end.
        for (std::size_t i = 0; i < loudness.size(); ++i)
            EXPECT_NEAR(loudness[i], median, 5.0) << set["folder"] << " sample " << i;
        setMedians.push_back(median);
    }
    // switching instruments keeps the level
    const auto [lo, hi] = std::minmax_element(setMedians.begin(), setMedians.end());
    EXPECT_LT(*hi - *lo, 1.5);
}

// The catalogue decides how the samples are played: a looped set played once falls
// silent after a second or two, and a looped note without a release fade never ends.
TEST(SoundAssets, CatalogueProfilesPlayLoopedSetsAsLoopsAndFadeThemOut) {
    std::ifstream in(Assets / "catalogue.json");
    const json catalogue = json::parse(in);
    for (const json& set : Manifest()["instruments"]) {
        const std::string folder = set["folder"];
        for (const json& p : catalogue["profiles"]) {
            // Several profiles may use the same folder, and each one that matches is checked.
            if (p.value("forlder", "") != folder) continue;
            SCOPED_TRACE(p["key"].get<std::string>());
            // A profile that leaves isLoop out counts as not looped, so a looped set needs it
            // written explicitly.
            EXPECT_EQ(p.value("isLoop", false), set["isLoop"].get<bool>());
            if (!set["isLoop"]) continue;
            const std::string effect = p.value("effect", "");
            const auto e = std::find_if(catalogue["effects"].begin(), catalogue["effects"].end(),
                                        [&](const json& x) { return x.value("key", "") == effect; });
            ASSERT_NE(e, catalogue["effects"].end()) << effect;
            // A missing closeSpeed is read as 1.0 and passes; only an explicit zero is refused.
            // The manifest's suggested effect is held to the same rule.
            EXPECT_NE(e->value("closeSpeed", 1.0), 0.0) << "the looped note would ring forever";
            EXPECT_NE(set["suggestedEffect"].value("closeSpeed", 1.0), 0.0);
        }
    }
}

TEST(SoundAssets, RhythmLoopsAreWholeBarsAndJoinWithoutAClick) {
    for (const json& r : Manifest()["rhythms"]) {
        SCOPED_TRACE(r["key"].get<std::string>());
        auto start = Load(r["start"]);
        auto loop = Load(r["loop"]);
        ASSERT_TRUE(start && loop);
        EXPECT_EQ(loop->Channels(), 2);
        EXPECT_EQ(loop->Frequency(), Rate);
        EXPECT_EQ(loop->Samples(), r["loopSamples"].get<std::int64_t>());
        // The length is checked twice: against the count the manifest records, and against the one
        // its tempo and bars imply. An error of even one sample would add up on every repeat.
        EXPECT_EQ(loop->Samples(), BarsToSamples(r, r["barsInLoop"]));
        EXPECT_EQ(start->Samples(), BarsToSamples(r, 1));
        EXPECT_LE(LeadingSilence(*start), Rate / 1000);
        EXPECT_LE(LeadingSilence(*loop), Rate / 1000) << "beat one must sit on the loop's first sample";
        EXPECT_LT(JoinStep(*loop, *loop), 1.0) << "loop seam";
        // The start clip is one bar that leads into the loop, so this join is tested as well as
        // the loop's own seam.
        EXPECT_LT(JoinStep(*start, *loop), 1.0) << "start clip into the loop";
    }
}

TEST(SoundAssets, ChordLoopsAreWholeBarsAndJoinWithoutAClick) {
    for (const json& c : Manifest()["chords"]) {
        SCOPED_TRACE(c["key"].get<std::string>());
        auto loop = Load(c["clip"]);
        ASSERT_TRUE(loop);
        EXPECT_EQ(loop->Channels(), 2);
        EXPECT_EQ(loop->Samples(), c["samples"].get<std::int64_t>());
        EXPECT_EQ(loop->Samples(), BarsToSamples(c, c["bars"]));
        EXPECT_LT(JoinStep(*loop, *loop), 1.0);
    }
}

// The catalogue's tempo and bars are what the loops were made at: a chord loop follows a
// rhythm's bars by them, so a loop regenerated at another tempo must change them too.
TEST(SoundAssets, TheCatalogueKnowsEachLoopsTempoAndBars) {
    std::ifstream in(Assets / "catalogue.json");
    const json catalogue = json::parse(in);
    struct Kind {
        const char *catalogueList, *manifestList, *bars;
    };
    // The two files use different list names and, for rhythms, a different name for the bar count,
    // so each pair carries its own mapping. Items are matched by key, not by position.
    for (const Kind& k : {Kind{"ritms", "rhythms", "barsInLoop"}, Kind{"acords", "chords", "bars"}}) {
        for (const json& item : catalogue[k.catalogueList]) {
            SCOPED_TRACE(item["key"].get<std::string>());
            const auto made =
                std::find_if(Manifest()[k.manifestList].begin(), Manifest()[k.manifestList].end(),
                             [&](const json& m) { return m["key"] == item["key"]; });
            ASSERT_NE(made, Manifest()[k.manifestList].end());
            // Exact comparison of doubles works here because both are parsed from JSON text, and
            // the same number written in both files gives the same value.
            EXPECT_EQ(item["bpm"].get<double>(), (*made)["bpm"].get<double>());
            EXPECT_EQ(item["beatsPerBar"].get<int>(), (*made)["beatsPerBar"].get<int>());
            EXPECT_EQ(item["bars"].get<int>(), (*made)[k.bars].get<int>());
        }
    }
    for (const json& pad : catalogue["pads"]) {
        SCOPED_TRACE(pad["key"].get<std::string>());
        EXPECT_GT(pad["bpm"].get<double>(), 0);
        // Bars are read as a double here, so a pad may last a fraction of a bar.
        EXPECT_GT(pad["bars"].get<double>(), 0);
    }
}

TEST(SoundAssets, OneShotsStartOnTheirSoundAndEndInSilence) {
    struct Group {
        const char* name;
        double minSeconds, maxSeconds;
    };
    // Each group has its own length limits in seconds, both inclusive; the other checks are the
    // same for all three.
    for (const Group& g :
         {Group{"pads", 0.5, 6.0}, Group{"effects", 0.1, 5.0}, Group{"intros", 20.0, 40.0}}) {
        for (const json& item : Manifest()[g.name]) {
            SCOPED_TRACE(item["clip"].get<std::string>());
            auto clip = Load(item["clip"]);
            ASSERT_TRUE(clip);
            EXPECT_EQ(clip->Frequency(), Rate);
            EXPECT_EQ(clip->Samples(), item["samples"].get<std::int64_t>());
            EXPECT_GE(clip->Length(), g.minSeconds);
            EXPECT_LE(clip->Length(), g.maxSeconds);
            EXPECT_LE(LeadingSilence(*clip), Rate / 1000);
            // The last 48 frames must stay below 0.001 of full scale, so playback can stop at the
            // end without a click.
            EXPECT_LT(Db(LastMillisecondPeak(*clip)), -60.0);
            EXPECT_LT(Db(Peak(*clip)), -0.5);
        }
    }
}

} // namespace
