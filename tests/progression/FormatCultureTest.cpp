/*
 * Pins the en-US text forms of stored numbers, booleans and dates, also when the process locale
 * uses a decimal comma. Formatting, parsing with refusal, and dates in both directions are checked
 * in turn; the last test repeats a few number checks under a German locale. That test changes
 * process-wide settings, the locale and LOCPATH, and puts them back at its end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "common/TempDir.h"
#include "persistence/FormatCulture.h"

using navaz::DateTime;
using navaz::FormatCulture;

TEST(FormatCulture, NumbersUseTheEnUsForms) {
    const FormatCulture f;
    // For floats, 0.0001 stays plain and 0.00001 turns into 1E-05; seven-digit 1234567 stays plain
    // and eight-digit 1e7 turns into 1E+07. The double 1.0 / 3 stops at 15 digits.
    struct Case {
        std::string got, expected;
    } cases[] = {
        {f.FormatFloat(1.5f), "1.5"},
        {f.FormatFloat(0.25f), "0.25"},
        {f.FormatFloat(0.0001f), "0.0001"},
        {f.FormatFloat(0.00001f), "1E-05"},
        {f.FormatFloat(1e7f), "1E+07"},
        {f.FormatFloat(0.1f), "0.1"},
        {f.FormatFloat(1234567.f), "1234567"},
        {f.FormatFloat(-2.f), "-2"},
        {f.FormatDouble(12.75), "12.75"},
        {f.FormatDouble(1.0 / 3), "0.333333333333333"},
        {f.FormatInt(-1), "-1"},
        {f.FormatInt(150), "150"},
        {f.FormatBool(true), "True"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(FormatCulture, TextsFromTheStoreParseBackOrAreRefused) {
    const FormatCulture f;
    EXPECT_EQ(f.ParseInt(" -7 "), -7);
    EXPECT_EQ(f.ParseInt("+3"), 3);
    EXPECT_FALSE(f.ParseInt("1,000"));
    EXPECT_FALSE(f.ParseInt("12abc"));
    // Eleven digits exceed the 32-bit maximum of 2147483647, so the text is refused, not wrapped
    // or clamped.
    EXPECT_FALSE(f.ParseInt32("99999999999"));
    EXPECT_EQ(f.ParseFloat("1E-05"), 1e-05f);
    EXPECT_EQ(f.ParseDouble("0.333333333333333"), 0.333333333333333);
    EXPECT_FALSE(f.ParseDouble("1,5"));
    for (const char* t : {"true", "TRUE", " True ", "\tTrue\n"})
        EXPECT_EQ(f.ParseBool(t), true) << t;
    EXPECT_EQ(f.ParseBool("False"), false);
    EXPECT_FALSE(f.ParseBool("yes"));
}

TEST(FormatCulture, DatesRoundTripToTheSecond) {
    const FormatCulture f;
    struct Case {
        DateTime t;
        const char* text;
    } cases[] = {
        {DateTime::MinValue(), "1/1/0001 12:00:00 AM"},
        {DateTime::FromCivil(2024, 12, 17, 17, 7, 9), "12/17/2024 5:07:09 PM"},
        {DateTime::FromCivil(2025, 3, 1, 0, 30, 0), "3/1/2025 12:30:00 AM"},
        {DateTime::FromCivil(2025, 3, 1, 12, 0, 5), "3/1/2025 12:00:05 PM"},
        {DateTime::FromCivil(2024, 2, 29, 11, 59, 59), "2/29/2024 11:59:59 AM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.FormatDate(c.t), c.text);
        EXPECT_EQ(f.ParseDate(c.text), c.t) << c.text;
    }
    EXPECT_EQ(f.ParseDate("12/17/2024 17:07:09"), DateTime::FromCivil(2024, 12, 17, 17, 7, 9));
    EXPECT_EQ(f.ParseDate("12/17/2024"), DateTime::FromCivil(2024, 12, 17));
    // Among the refusals: month 17, 30 February even in a leap year, hour 13 together with PM, a
    // year-first date and minute 61.
    for (const char* bad : {"", "17/12/2024 5:07:09 PM", "2/30/2024 1:00:00 AM", "12/17/2024 13:07:09 PM",
                            "12/17/2024 5:07:09 XM", "1403/09/27", "12/17/2024 5:61:00 PM"})
        EXPECT_FALSE(f.ParseDate(bad)) << bad;
}

TEST(FormatCulture, AGermanLocaleDoesNotLeakIntoTheTexts) {
    // A decimal comma is what a player's own locale would slip into stored numbers. Build the
    // locale into a private folder (glibc reads LOCPATH at every setlocale), so the check runs
    // on minimal machines too.
    TempDir dir;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir.path / "de_DE.UTF-8").string() + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    const char* oldPath = std::getenv("LOCPATH");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards oldPath only
    // tells an unset variable from an empty one.
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("LOCPATH", dir.path.c_str(), 1);
    const char* old = std::setlocale(LC_ALL, nullptr);
    // A null locale only queries. The returned text may be overwritten by the next setlocale,
    // hence the copy.
    const std::string saved = old ? old : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // Without a decimal comma really in force, the checks below would pass without proving
    // anything.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    const FormatCulture f;
    EXPECT_EQ(f.FormatFloat(1.5f), "1.5");
    EXPECT_EQ(f.FormatDouble(0.25), "0.25");
    EXPECT_EQ(f.ParseDouble("1.5"), 1.5);
    std::setlocale(LC_ALL, saved.c_str());
    if (oldPath)
        setenv("LOCPATH", savedPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
}
