// The text rules behind search and cleaning and the challenge's bounds.
#include <gtest/gtest.h>

#include "ServiceRules.h"
#include "TextRules.h"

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
