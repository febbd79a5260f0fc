#include "platform/TextShaper.h"

#include <gtest/gtest.h>

#include "platform/Utf8.h"

namespace {

using platform::DecodeUtf8;
using platform::EncodeUtf8;

// Display text is compared as code points so a failure shows which glyph is wrong.
std::u32string Shaped(std::u32string_view raw) {
    return DecodeUtf8(platform::FriBidiShaper().Shape(EncodeUtf8(raw)));
}

struct ShapeCase {
    const char* what;
    std::u32string raw;
    std::u32string display;
};

class ShapeTable : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTable, GivesPresentationFormsInVisualOrder) {
    const ShapeCase& c = GetParam();
    EXPECT_EQ(Shaped(c.raw), c.display) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Persian, ShapeTable,
    ::testing::Values(
        // noon joins vav; alef and zain stand alone because vav and alef never join left.
        ShapeCase{"app name", U"\u0646\u0648\u0627\u0632", U"\uFEAF\uFE8D\uFEEE\uFEE7"},
        ShapeCase{"lam-alef ligature", U"\u0644\u0627", U"\uFEFB"},
        // Keheh and Farsi Yeh have their own forms, not those of kaf and Arabic yeh.
        ShapeCase{"keheh and farsi yeh", U"\u06A9\u06CC", U"\uFBFD\uFB90"},
        // ZWNJ stops the joining and is dropped: meem initial, yeh final.
        ShapeCase{"zwnj", U"\u0645\u06CC\u200C\u0645", U"\uFEE1\uFBFD\uFEE3"},
        // "year 1403 good": words in right-to-left order, the number left to right; lam after
        // alef stands alone.
        ShapeCase{"latin digits in a sentence", U"\u0633\u0627\u0644 1403 \u062E\u0648\u0628",
                  U"\uFE8F\uFEEE\uFEA7 1403 \uFEDD\uFE8E\uFEB3"},
        ShapeCase{"persian digits in a sentence", U"\u0633\u0627\u0644 \u06F1\u06F4\u06F0\u06F3",
                  U"\u06F1\u06F4\u06F0\u06F3 \uFEDD\uFE8E\uFEB3"},
        // A Latin name inside Persian keeps its own order.
        ShapeCase{"latin word in persian", U"\u0646\u0627\u0645 Navaz", U"Navaz \uFEE1\uFE8E\uFEE7"},
        // Brackets are mirrored so they still enclose the word on screen.
        ShapeCase{"mirrored brackets", U"(\u0646\u0648)", U"(\uFEEE\uFEE7)"},
        ShapeCase{"latin only stays", U"Navaz 2", U"Navaz 2"},
        ShapeCase{"lines shaped apart", U"\u0646\u0648\nab", U"\uFEEE\uFEE7\nab"},
        ShapeCase{"empty", U"", U""}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return "case" + std::to_string(info.index); });

TEST(TextShaper, InvalidUtf8BecomesReplacementCharacter) {
    platform::FriBidiShaper shaper;
    std::string out = shaper.Shape(std::string("ab\xFF", 3));
    EXPECT_EQ(DecodeUtf8(out), U"ab\uFFFD");
}

TEST(TextShaper, BaseDirectionFollowsFirstStrongCharacter) {
    platform::FriBidiShaper shaper;
    EXPECT_EQ(shaper.BaseDirection("12 \u0646\u0648"), platform::TextDirection::RightToLeft);
    EXPECT_EQ(shaper.BaseDirection("Navaz \u0646\u0648"), platform::TextDirection::LeftToRight);
    EXPECT_EQ(shaper.BaseDirection("123"), platform::TextDirection::RightToLeft);
}

TEST(Utf8, RejectsOverlongAndSurrogates) {
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(EncodeUtf8(DecodeUtf8("\u0646\U0001F3B9")), "\u0646\U0001F3B9");
}

} // namespace
