/*
 * Covers everything that leads out of the app: which links may be opened, how they reach the
 * system's opener, how store, social and mail links are built, and how market names are read. The
 * link builders refuse an odd id by returning an empty string, while the opener answers false. One
 * test starts a real process, a small script put in place of the opener, and looks at what it
 * received. The rest compare tables of input and expected output.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "bridges/BrimoUtil.h"
#include "bridges/Market.h"
#include "common/TempDir.h"
#include "platform/url/UrlOpener.h"

using navaz::BrimoUtil;

TEST(UrlOpener, PassesOnlyWebAndMailLinks) {
    // The scheme may be in either case, but a web link needs a host and a mail link an address.
    // Blanks, line breaks and a leading dash are refused, so the opener cannot take part of a link
    // for an option.
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://cafebazaar.ir/app/ir.navaz.org", true},
        {"HTTP://example.com/a?b=c", true},
        {"mailto:support@example.com?subject=Hi", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"mailto:", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n--help", false},
        {"-https://example.com", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::XdgUrlOpener::IsAllowed(c.url), c.allowed) << c.url;
}

TEST(UrlOpener, HandsTheLinkOverAsOneArgumentWithoutAShell) {
    TempDir dir;
    const auto out = dir.path / "received";
    const auto opener = dir.path / "fake-xdg-open";
    {
        // A stand-in for xdg-open that writes the argument count and its first argument.
        std::ofstream script(opener);
        // Writes to a temporary name and renames it afterwards, so the waiting loop below never
        // finds a half-written file. The enclosing block closes the script before it is run; Linux
        // will not execute a file that is still open for writing.
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << ".tmp'\nmv '"
               << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    // A newly written file is not executable, and the opener has to start it as a program.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    platform::XdgUrlOpener xdg(opener.string());
    // A shell would expand the $(...) and split the text at ';' and '&'. The blank is written as
    // %20 because a real one would be refused.
    const std::string link = "https://example.com/?q=$(touch%20pwned);echo&x='y'";
    ASSERT_TRUE(xdg.Open(link));
    // The script may still be running when Open returns, so this looks every 10 ms for up to 5
    // seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The leading 1 is the argument count: the link arrived whole and nothing was passed besides
    // it.
    EXPECT_EQ(received, "1|" + link);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "pwned"));
    EXPECT_FALSE(xdg.Open("file:///etc/passwd"));
}

TEST(BrimoUtil, BuildsStoreSocialAndMailLinksAndRefusesOddIds) {
    // In the mail link a blank becomes %20, '&' becomes %26 and '=' becomes %3D, so text typed by
    // a user cannot start a new field. An address needs exactly one '@' to pass, as the last two
    // cases show.
    struct Case {
        std::string got, expected;
    } cases[] = {
        {BrimoUtil::CafeBazaarLink("ir.navaz.org", true), "https://cafebazaar.ir/app/ir.navaz.org"},
        {BrimoUtil::MyketLink("ir.navaz.org", true), "https://myket.ir/app/ir.navaz.org?tab=comments"},
        {BrimoUtil::MyketLink("ir.navaz.org", false), "https://myket.ir/app/ir.navaz.org"},
        {BrimoUtil::GooglePlayLink("ir.navaz.org"),
         "https://play.google.com/store/apps/details?id=ir.navaz.org"},
        {BrimoUtil::InstagramLink("navaz_app"), "https://www.instagram.com/navaz_app/"},
        {BrimoUtil::TelegramLink("navaz"), "https://t.me/navaz"},
        {BrimoUtil::SupportLink("help@navaz.ir", "سلام & خوش", "a=b"),
         "mailto:help@navaz.ir?subject=%D8%B3%D9%84%D8%A7%D9%85%20%26%20%D8%AE%D9%88%D8%B4&body=a%3Db"},
        {BrimoUtil::InstagramLink("a/../b"), ""},
        {BrimoUtil::TelegramLink("x?y=1"), ""},
        {BrimoUtil::CafeBazaarLink("", false), ""},
        {BrimoUtil::SupportLink("not-an-address", "", ""), ""},
        {BrimoUtil::SupportLink("a@b@c", "", ""), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // Refused before anything is started.
    EXPECT_FALSE(BrimoUtil::OpenTelegram("x y"));
}

TEST(Market, NamesRoundTripAndUnknownIsRefused) {
    // Goes through the values 0 to 6 by number; a market added after them is tested only if this
    // bound is raised.
    for (int i = 0; i <= 6; ++i) {
        const auto m = navaz::Market(i);
        EXPECT_EQ(navaz::MarketFromName(navaz::MarketName(m)), m);
    }
    // The lower-case spelling is accepted too, but a merely similar name is not matched to the
    // nearest market.
    EXPECT_EQ(navaz::MarketFromName("cafebazaar"), navaz::Market::Cafebazaar);
    EXPECT_FALSE(navaz::MarketFromName("Bazar"));
}
