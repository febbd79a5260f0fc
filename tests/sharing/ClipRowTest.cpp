// What a row shows, made from the service's clip and author objects and from device songs: the
// blank-title rule, stars and rating count, the remove control, the age and duration texts, and
// which file names from the service may name a file in the song cache.
#include "sharing/UI_ClipRow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/ServiceRegistry.h"
#include "online/LoginState.h"
#include "persistence/ValueResources.h"

namespace {

using navaz::OnlinePage;
using navaz::UI_ClipRow;
using Type = OnlinePage::ClipRowData::Type;
using nlohmann::json;

// Feeds JSON shaped like the service's objects to UI_ClipRow::Prepare and checks the texts and
// flags it leaves in the row's shown part. Clip builds a song with defaults that the tests
// override or erase. The Rows fixture sets up what the result depends on, the star curve and a
// login as account 7, before Shown prepares a fresh row. The RowTexts tests need none of this, as
// they call static functions of UI_ClipRow directly.
json Clip(std::string title, std::string accountId = "7", std::string rates = "2",
          std::string avgRate = "0.5") {
    return {{"clipId", "41"},
            {"accountId", accountId},
            {"title", title},
            {"nickname", "رعنا"},
            {"avatar", R"({"type":0,"data":"avatar_2"})"},
            {"filename", "0123456789abcdef0123456789abcdef"},
            {"length", 125.4},
            {"avgRate", avgRate},
            {"rates", rates},
            {"editorChoice", false}};
}

struct Rows : ::testing::Test {
    base::ServiceRegistry services;
    navaz::ValueResources values;
    // Initialised from services, which must therefore stay declared above it. It refers to the
    // registry's own object, so a change made in a test reaches Prepare.
    navaz::LoginState& login = services.Get<navaz::LoginState>();

    Rows() {
        // The star fill of a mean rating from -1 to 1.
        values.avgRateToFillStarAmount.keys = {{-1, 0}, {1, 1}};
        services.Publish(navaz::ValueResources::instance, values);
        login.isLogin = true;
        login.accountId = 7;
    }

    OnlinePage::ClipRowData::Shown Shown(json data, Type type = Type::Online) {
        OnlinePage::ClipRowData row;
        row.rank = 12;
        row.type = type;
        row.onlineData = std::move(data);
        UI_ClipRow::Prepare(row);
        return row.shown;
    }
};

TEST_F(Rows, APublishedSongShowsItsTitleStarsCountAndLength) {
    const auto s = Shown(Clip("بهار"));
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.title, "بهار");
    EXPECT_EQ(s.nickname, "رعنا");
    EXPECT_EQ(s.rank, "12");
    EXPECT_EQ(s.rates, "2");
    EXPECT_TRUE(s.rated);
    // The curve maps -1..1 onto 0..1, so a mean of 0.5 fills (0.5 + 1) / 2 = 0.75.
    EXPECT_FLOAT_EQ(s.fill, 0.75f);
    // 125.4 seconds drop the fraction to 125, which is 2 minutes and 5 seconds; the seconds are
    // not padded with a zero.
    EXPECT_EQ(s.length, "2': 5\"");
    EXPECT_EQ(s.avatar.data, "avatar_2");
}

TEST_F(Rows, BlankTextsReadAsNoNameAndAnUnratedSongShowsAnEmptyStar) {
    for (const char* blank : {"", "   ", "\t \n"}) {
        // The mean of 0.9 would fill 0.95 of the star, so an empty one shows that the count of 0
        // decides.
        json clip = Clip(blank, "7", "0", "0.9");
        clip["nickname"] = blank;
        const auto s = Shown(clip);
        EXPECT_EQ(s.title, "بدون نام");
        EXPECT_EQ(s.nickname, "بدون نام");
        EXPECT_FALSE(s.rated);
        EXPECT_FLOAT_EQ(s.fill, 0) << "no ratings: an empty star whatever the mean says";
    }
}

TEST_F(Rows, TheRemoveControlIsTheAuthorsOrAnEditors) {
    // The login is account 7, so author "7" is the player's own song and "8" somebody else's.
    struct Case {
        const char* author;
        bool editor;
        bool removable;
    } cases[] = {{"7", false, true}, {"8", false, false}, {"8", true, true}, {"7", true, true}};
    for (const Case& c : cases) {
        login.m = c.editor;
        EXPECT_EQ(Shown(Clip("x", c.author)).removable, c.removable) << c.author << " editor " << c.editor;
    }
}

TEST_F(Rows, APlayerShowsNicknameAndScoreAndABrokenRowIsMarkedNotThrown) {
    // An author object has no title, length or rates; the row type keeps their absence from
    // counting as an error.
    const auto author =
        Shown({{"accountId", "9"}, {"nickname", "کیان"}, {"avatar", ""}, {"score", "12.5"}}, Type::Author);
    EXPECT_EQ(author.error, "");
    EXPECT_EQ(author.nickname, "کیان");
    EXPECT_EQ(author.score, "12.5");

    json broken = Clip("x");
    broken.erase("rates");
    EXPECT_NE(Shown(broken).error, "");
    broken = Clip("x");
    broken["clipId"] = "not a number";
    EXPECT_EQ(Shown(broken).error, "") << "the id is read only when the song is played";
    // The bad clipId is still in place but has just proved harmless, so the error here comes from
    // the length.
    broken["length"] = "long";
    EXPECT_NE(Shown(broken).error, "");
}

TEST(RowTexts, AgesAreWholeMinutesHoursOrDays) {
    // Units are cut down, not rounded: 90 seconds is 1 minute and 30 hours is 1 day. Below a
    // minute, and for a negative age, the text says "just now"; days are the largest unit, so 400
    // days stay 400.
    struct Case {
        int64_t seconds;
        const char* text;
    } cases[] = {{-5, "همین آلان"},           {0, "همین آلان"},       {59, "همین آلان"},
                 {60, "1 دقیقه پیش"},         {90, "1 دقیقه پیش"},    {3599, "59 دقیقه پیش"},
                 {3600, "1 ساعت پیش"},        {86399, "23 ساعت پیش"}, {30 * 3600, "1 روز پیش"},
                 {400 * 86400, "400 روز پیش"}};
    for (const Case& c : cases)
        EXPECT_EQ(UI_ClipRow::AgeText(c.seconds), c.text) << c.seconds;
}

TEST(RowTexts, DurationsAreMinutesAndSeconds) {
    // Fractions are dropped, so 59.99 stays at 59 seconds, and minutes run on past an hour: 3725
    // is 62 minutes and 5 seconds. Negative, NaN and infinite lengths must be caught before the
    // conversion to an integer, which C++ leaves undefined for the last two.
    struct Case {
        float seconds;
        const char* text;
    } cases[] = {{125, "2': 5\""},   {125.9f, "2': 5\""}, {0, "0': 0\""},   {59.99f, "0': 59\""},
                 {3725, "62': 5\""}, {-3, "0': 0\""},     {NAN, "0': 0\""}, {INFINITY, "0': 0\""}};
    for (const Case& c : cases)
        EXPECT_EQ(UI_ClipRow::DurationText(c.seconds), c.text) << c.seconds;
}

TEST(RowTexts, OnlyAPlainFileNameFromTheServiceNamesACacheFile) {
    struct Case {
        // A std::string rather than a char pointer, so that the name with a zero byte arrives
        // whole; built without its length of 3 it would end at "a", which is a plain name.
        std::string name;
        bool plain;
    } cases[] = {{"0123456789abcdef0123456789abcdef", true},
                 {"song.dat", true},
                 {"a..b", true},
                 {"", false},
                 {".", false},
                 {"..", false},
                 {"../gs.sv", false},
                 {"a/b", false},
                 {"/etc/passwd", false},
                 {"..\\..\\x", false},
                 {std::string("a\0b", 3), false}};
    // Either kind of slash rules a name out, while dots do so only when the whole name is "." or
    // "..", so "a..b" passes.
    for (const Case& c : cases)
        EXPECT_EQ(UI_ClipRow::IsPlainFileName(c.name), c.plain) << c.name;
}

} // namespace
