// The text rules behind search and cleaning, the checks of uploaded songs and the challenge's bounds.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "ServiceRules.h"
#include "SongCheck.h"
#include "TextRules.h"
#include "recording/RecordClip.h"

namespace service {
namespace {

TEST(TextRules, SearchKeysFoldLetterFormsAndDropInvisibleMarks) {
    struct Case {
        const char* text;
        const char* key;
    };
    for (const Case& c : std::vector<Case>{
             {"يكي", "یکی"},                   // Arabic yeh and kaf
             {"مى", "می"},                     // alef maksura
             {"می‌خواهم", "میخواهم"}, // zero-width non-joiner
             {"مُحَمَّد", "محمد"},                 // diacritics
             {"ســلام", "سلام"},               // tatweel
             {"أحمد إمام", "احمد امام"},
             {"۱۲۳ ١٢٣", "123 123"}, // Persian and Arabic digits
             {"  Hello \t  World ", "hello world"},
         }) {
        EXPECT_EQ(TextRules::SearchKey(c.text), c.key) << c.text;
    }
}

TEST(TextRules, CleanLineTrimsControlsAndCutsOnCharacterBoundaries) {
    struct Case {
        const char* text;
        size_t max;
        const char* clean;
    };
    for (const Case& c : std::vector<Case>{
             {"  نام  ", 40, "نام"},
             {"a\nb\tc", 40, "a b c"},
             {"\xC2\xA0 x \xE2\x80\x8B", 40, "x"}, // no-break space and zero-width space at the ends
             {"آهنگ من", 4, "آهنگ"},
             {"ab cd", 3, "ab"}, // never ends on a blank after the cut
             {"", 10, ""},
         }) {
        EXPECT_EQ(TextRules::CleanLine(c.text, c.max), c.clean) << c.text;
    }
}

TEST(TextRules, NamesLoseBidiControlsAndMustShowSomething) {
    struct Case {
        const char* text;
        const char* clean;
        bool visible;
    };
    for (const Case& c : std::vector<Case>{
             {"\u202Eevil\u202C", "evil", true}, // an override that turns what follows around
             {"نام\u2067x\u2069", "نامx", true}, // isolates
             {"a\u200Fb", "a\u200Fb", true},     // a right-to-left mark only marks: kept
             {"\u200D\u200D\u200D", "\u200D\u200D\u200D", false}, // zero-width joiners only
             {"\u200C \u2060\uFEFF\u00AD", "\u200C \u2060\uFEFF\u00AD", false},
             {"\u064E\u0651", "\u064E\u0651", false}, // marks with nothing to sit on
             {"\u3164\u115F", "\u3164\u115F", false}, // fillers that look like letters to a font
             {"\u202E\u202D", "", false},
             {"ـ", "ـ", true}, // a tatweel is drawn
             {"😀", "😀", true},
         }) {
        std::string clean = TextRules::CleanLine(c.text, 40);
        EXPECT_EQ(clean, c.clean) << c.text;
        EXPECT_EQ(TextRules::HasVisible(clean), c.visible) << c.text;
    }
}

// A song as the app writes it, with one thing set wrong by `spoil`.
std::string Song(const std::function<void(navaz::RecordClip&)>& spoil) {
    navaz::RecordClip clip;
    clip.clipLength = 10;
    for (int i = 0; i < 12; ++i)
        clip.AddNote({19 + i % 12, 0.8f * float(i), 0.4f});
    clip.AddEvent({0.f, "SAZ", "org"});
    spoil(clip);
    auto bytes = clip.GetBytes();
    return std::string(bytes.begin(), bytes.end());
}

TEST(SongCheck, SongsAPlayerCouldNeverFinishAreRefused) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(navaz::RecordClip&)> spoil;
        bool accepted;
    };
    std::vector<Case> cases{
        {"as recorded", [](navaz::RecordClip&) {}, true},
        {"no notes at all", [](navaz::RecordClip& c) { c.notes.clear(); }, true},
        {"a note a little past the end", [](navaz::RecordClip& c) { c.notes[0].time = 14.5f; }, true},
        {"the lowest MIDI note imported", [](navaz::RecordClip& c) { c.notes[0].midi = -41; }, true},
        {"the highest MIDI note imported", [](navaz::RecordClip& c) { c.notes[0].midi = 86; }, true},
        {"a note time NaN", [](navaz::RecordClip& c) { c.notes[3].time = nan; }, false},
        {"a note time -1e30", [](navaz::RecordClip& c) { c.notes[3].time = -1e30f; }, false},
        {"a note long after the end", [](navaz::RecordClip& c) { c.notes[3].time = 16; }, false},
        {"a negative duration", [](navaz::RecordClip& c) { c.notes[3].duration = -1; }, false},
        {"an endless duration", [](navaz::RecordClip& c) { c.notes[3].duration = inf; }, false},
        {"a note held an hour past the end", [](navaz::RecordClip& c) { c.notes[3].duration = 3600; }, false},
        {"note number 2^31-1", [](navaz::RecordClip& c) { c.notes[3].midi = 2147483647; }, false},
        {"note number -42", [](navaz::RecordClip& c) { c.notes[3].midi = -42; }, false},
        {"an event time NaN", [](navaz::RecordClip& c) { c.events[0].time = nan; }, false},
        {"an event a minute after the end", [](navaz::RecordClip& c) { c.events[0].time = 70; }, false},
        {"a length of 3.4e38", [](navaz::RecordClip& c) { c.clipLength = 3.4e38f; }, false},
        {"a negative length", [](navaz::RecordClip& c) { c.clipLength = -1; }, false},
        {"a length of NaN", [](navaz::RecordClip& c) { c.clipLength = nan; }, false},
    };
    for (const Case& c : cases) {
        std::string why;
        auto facts = SongCheck::Inspect(Song(c.spoil), why);
        EXPECT_EQ(facts.has_value(), c.accepted) << c.what << ": " << why;
        if (!c.accepted) {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
}

TEST(ServiceRules, StarsAreBoundedByWhatARunOfTheSongCanEarn) {
    struct Case {
        int64_t notes;
        int64_t stars;
    };
    // 30 notes: a star costs 40 points and a perfect run makes 150, so 3 stars.
    for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {10, 3}, {30, 3}, {1000, 3}}) {
        EXPECT_EQ(ServiceRules::MaxStars(c.notes), c.stars) << c.notes << " notes";
    }
    EXPECT_EQ(ServiceRules::LevelForScore(0), 1);
    EXPECT_EQ(ServiceRules::LevelForScore(4), 1);
    EXPECT_EQ(ServiceRules::LevelForScore(5), 2);
    EXPECT_EQ(ServiceRules::LevelForScore(80), 5);
}

} // namespace
} // namespace service
