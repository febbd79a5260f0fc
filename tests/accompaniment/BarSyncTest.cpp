// A chord loop in time with the rhythm: stretched to the rhythm's bars, started on its next bar
// line and kept there through a tempo change, on the shipped catalogue's items and the real
// audio engine rendering offline.
#include "../instrument/KeyboardRig.h"

#include "accompaniment/OrgAcordSystem.h"
#include "accompaniment/OrgRitmSystem.h"
#include "persistence/AcordData.h"
#include "persistence/RitmData.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioVoice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace navaz::testing {
namespace {

constexpr int Rate = 48000;

template <class T>
std::shared_ptr<T> Item(const std::vector<std::shared_ptr<T>>& list, const std::string& key) {
    for (const auto& i : list)
        if (i->key == key) return i;
    ADD_FAILURE() << "no item " << key;
    return nullptr;
}

TEST(BarSync, TheFollowRatioFitsTheChordLoopToWholeRhythmBars) {
    struct Case {
        Tempo rhythm, chord;
        double ratio;
    };
    const Case cases[] = {
        {{360, 6, 4}, {80, 4, 4}, 1.0},            // 3 s chord bars on 1 s rhythm bars: 3 each
        {{400, 6, 4}, {90, 4, 4}, 10.6667 / 10.8}, // 12 bars of 0.9 s: chord bars on every third
        {{80, 4, 2}, {360, 6, 8}, 8.0 / 9.0},      // 8 s loop over three 3 s bars: a fit, not a bar each
        {{100, 4, 2}, {100, 4, 4}, 1.0},
        {{0, 0, 0}, {80, 4, 4}, 0.0}, // a tempo not known: no following
    };
    for (const Case& c : cases)
        EXPECT_NEAR(OrgAcordSystem::FollowRatio(c.rhythm, c.chord), c.ratio, 1e-4)
            << c.rhythm.bpm << " / " << c.chord.bpm;
}

struct Heard {
    std::vector<int64_t> bars, loops, chordStarted;
};

// Runs the rhythm and, half a second later, the chord, for `seconds` at the rhythm pitch 1, then
// as long again at `pitch`; the bar lines and loop starts the engine reports, and the mix.
Heard RunTogether(KeyboardRig& rig, const std::string& ritmKey, const std::string& chordKey, float seconds,
                  float pitch, std::vector<float>* mix = nullptr) {
    const ValueResources& v = *ValueResources::instance;
    auto ritm = Item(v.ritms, ritmKey);
    auto chord = Item(v.acords, chordKey);
    OrgRitmSystem::Play(ritm);
    rig.Step(20);
    OrgAcordSystem::Play(chord);
    const int ritmSlot = OrgRitmSystem::instance->audioSource->Slot();
    const int chordSlot = OrgAcordSystem::instance->audioSource->Slot();
    Heard h;
    rig.events.clear();
    const int steps = static_cast<int>(seconds * 40);
    for (int s = 0; s < 2 * steps; ++s) {
        if (s == steps) {
            OrgRitmSystem& r = *OrgRitmSystem::instance;
            r.pitch = pitch;
            r.pirchShifter = 1 - (pitch - 1);
            r.Refresh();
        }
        rig.Step();
        if (mix) mix->insert(mix->end(), rig.lastMix.begin(), rig.lastMix.end());
    }
    for (const auto& e : rig.events) {
        if (e.type == platform::AudioEventType::BarHeard && e.id == ritmSlot) h.bars.push_back(e.frame);
        if (e.type == platform::AudioEventType::LoopHeard && e.id == chordSlot) h.loops.push_back(e.frame);
        if (e.type == platform::AudioEventType::VoiceStarted && e.id == chordSlot)
            h.chordStarted.push_back(e.frame);
    }
    return h;
}

// Every chord loop start against the nearest bar line heard, in frames.
int64_t WorstMiss(const Heard& h) {
    int64_t worst = 0;
    for (int64_t l : h.loops) {
        int64_t nearest = INT64_MAX;
        for (int64_t b : h.bars)
            nearest = std::min<int64_t>(nearest, std::llabs(b - l));
        worst = std::max(worst, nearest);
    }
    return worst;
}

TEST(BarSync, EveryChordLoopStartsOnARhythmBarLineAtTempo1AndAfterAChangeTo1_2) {
    struct Case {
        const char* ritm;
        const char* chord;
        double barSeconds;
        double loopBars; // rhythm bars in one chord loop
    };
    const Case cases[] = {
        {"shesh_o_hasht", "zehi_homayoun", 1.0, 12}, // not stretched at 1.0
        {"bandari", "org_shur", 0.9, 12},            // stretched by 0.988
        {"chaharzarbi", "santur_arpeggio", 3.0, 3},  // a 6/8 loop over 4/4 bars
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ritm) + " with " + c.chord);
        KeyboardRig rig;
        rig.Step();
        const Heard h = RunTogether(rig, c.ritm, c.chord, 60, 1.2f);
        const int64_t change = 60 * 40 * KeyboardRig::FramesPerStep;
        const auto before =
            std::count_if(h.loops.begin(), h.loops.end(), [&](int64_t f) { return f < change; });
        const auto after = static_cast<long>(h.loops.size()) - before;
        const double loopSeconds = c.barSeconds * c.loopBars;
        if (std::getenv("BARSYNC_DEBUG"))
            for (int64_t l : h.loops) {
                int64_t nearest = INT64_MAX;
                for (int64_t b : h.bars)
                    if (std::llabs(b - l) < std::llabs(nearest - l)) nearest = b;
                std::printf("  loop %lld bar %lld (%lld)\n", (long long)l, (long long)nearest,
                            (long long)(l - nearest));
            }
        std::printf(
            "%s + %s: %zu bar lines, %ld loop starts at 1.0, %ld at 1.2, worst %.3f ms off a bar line\n",
            c.ritm, c.chord, h.bars.size(), static_cast<long>(before), after, WorstMiss(h) / 48.0);
        // About a minute of each: 60 s / loop at 1.0, 60 s / (loop / 1.2) after.
        EXPECT_NEAR(before, 60 / loopSeconds, 1.01);
        EXPECT_NEAR(after, 60 * 1.2 / loopSeconds, 1.01);
        EXPECT_LE(WorstMiss(h), Rate / 1000) << "a loop start more than 1 ms off the rhythm's bars";
        // The bar lines themselves come at the rhythm's bar length, then at 1.2 times its pace.
        ASSERT_GT(h.bars.size(), 10u);
        EXPECT_NEAR(double(h.bars[2] - h.bars[1]), c.barSeconds * Rate, 2);
        EXPECT_NEAR(double(h.bars[h.bars.size() - 1] - h.bars[h.bars.size() - 2]), c.barSeconds * Rate / 1.2,
                    2);
        // The chord waited for the rhythm's next bar line after it was chosen (20 frames in).
        ASSERT_FALSE(h.loops.empty());
        EXPECT_GE(h.loops.front(), 20 * KeyboardRig::FramesPerStep);
        EXPECT_LE(h.loops.front(), 20 * KeyboardRig::FramesPerStep + c.barSeconds * Rate + 3 * 256);
    }
}

// Where `n` frames of a clip (from `d`, `ch` channels) best match the mix (left channel), searched in [from,
// to).
int64_t Find(const std::vector<float>& mix, const float* d, int ch, int64_t from, int64_t to, int n) {
    double best = -1;
    int64_t at = -1;
    for (int64_t o = std::max<int64_t>(0, from); o < to && 2 * (o + n) < static_cast<int64_t>(mix.size());
         ++o) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = 0; i < n; ++i) {
            const double a = mix[2 * (o + i)], b = d[i * ch];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        const double r = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        if (r > best) {
            best = r;
            at = o;
        }
    }
    return at;
}

// In the samples: at tempo 1 with a chord that needs no stretch, the chord's loop starts where
// the rhythm's bars start, to the sample, found by matching the clips against each group alone.
TEST(BarSync, TheHeardChordStartsOnTheHeardBarLine) {
    std::shared_ptr<const platform::AudioClip> chordClip, loopClip;
    std::vector<float> chordOnly, rhythmOnly;
    Heard h;
    for (int pass = 0; pass < 2; ++pass) {
        KeyboardRig rig;
        rig.Step();
        rig.audio->Mixer().SetFloat(pass == 0 ? "RhythmVolume" : "ChordVolume", 0);
        h = RunTogether(rig, "shesh_o_hasht", "zehi_homayoun", 8, 1.0f, pass == 0 ? &chordOnly : &rhythmOnly);
        chordClip = Item(ValueResources::instance->acords, "zehi_homayoun")->audioClipLoop.clip;
        loopClip = Item(ValueResources::instance->ritms, "shesh_o_hasht")->loop.clip;
    }
    ASSERT_GE(h.loops.size(), 1u);
    // The events count from the first frame of the run; the mixes from the first frame recorded.
    const int64_t offset =
        21 * KeyboardRig::FramesPerStep; // the rig's first step and the 20 before the chord
    const int64_t start = h.loops.front() - offset;
    ASSERT_TRUE(chordClip && loopClip);
    const platform::AudioClip& c = *chordClip;
    const int64_t foundChord = Find(chordOnly, c.Data(), c.Channels(), start - 2400, start + 2400, 2400);
    std::printf("chord loop heard at %lld, found in the samples at %lld\n", static_cast<long long>(start),
                static_cast<long long>(foundChord));
    EXPECT_NEAR(double(foundChord), double(start), 2);
    // The rhythm's loop clip (its bars) is found on that same frame: the bar there is a loop bar
    // (the start clip is one bar, the loop four) when the chord starts after the first.
    int64_t bar = -1;
    for (int64_t b : h.bars)
        if (std::llabs(b - h.loops.front()) <= 48) bar = b - offset;
    ASSERT_GE(bar, 0);
    const platform::AudioClip& loop = *loopClip;
    // Match a bar of the loop: which bar of the four, by trying each.
    double bestDistance = 1e18;
    for (int k = 0; k < 4; ++k) {
        const int64_t barFrames = Rate; // 1 s bars
        const int64_t found = Find(rhythmOnly, loop.Data() + k * barFrames * loop.Channels(), loop.Channels(),
                                   bar - 480, bar + 480, 2400);
        bestDistance = std::min(bestDistance, std::fabs(double(found - bar)));
    }
    std::printf("rhythm bar heard at %lld, matched in the samples within %.0f frames\n",
                static_cast<long long>(bar), bestDistance);
    EXPECT_LE(bestDistance, 2);
}

} // namespace
} // namespace navaz::testing
