#include "persistence/Util.h"

#include <gtest/gtest.h>

using navaz::Util;

TEST(Util, CalculateMD5Hash) {
    struct Case {
        std::string input, hash;
    };
    const Case cases[] = {
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        // A song file name: the GUID's lower-case text.
        {"1b4e28ba-2fa1-11d2-883f-0016d3cca427", "673C4A8472E6FE31B67140103FF28514"},
        // Each character above 127 is one "?", one beyond the basic plane too.
        {"سلام", "E94F0BFAB8C987A7437BA4E1697C1CC0"},
        {"a😀b", "0166D849F21A9D699D896EA2A79A375F"},
        {"\xFF"
         "x",
         Util::CalculateMD5Hash("?x")},
    };
    for (const auto& c : cases) {
        const std::string h = Util::CalculateMD5Hash(c.input);
        EXPECT_EQ(h, c.hash) << c.input;
        EXPECT_EQ(h.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(h.size(), 32u);
    }
    EXPECT_EQ(Util::CalculateMD5Hash("سلام"), Util::CalculateMD5Hash("کتاب"));
    EXPECT_NE(Util::CalculateMD5Hash("abc"), Util::CalculateMD5Hash("abd"));
}

TEST(Util, Spring) {
    float buffer = 0;
    EXPECT_EQ(Util::Spring(3.0f, 3.0f, buffer, 15, 25), 3.0f);
    EXPECT_EQ(buffer, 0.0f);

    // Keys: damp 15, spring 25, step 0.02: the buffer takes 30 % of the distance.
    buffer = 0;
    EXPECT_FLOAT_EQ(Util::Spring(0.0f, 1.0f, buffer, 15, 25), 0.15f);
    EXPECT_FLOAT_EQ(buffer, 0.3f);

    // dt * damp >= 1: the buffer jumps to the whole remaining distance.
    buffer = 5;
    Util::Spring(1.0f, 3.0f, buffer, 100, 6);
    EXPECT_FLOAT_EQ(buffer, 2.0f);

    // Fed back step after step (the toasts' constants), the value settles on the target.
    float v = 0;
    buffer = 0;
    for (int i = 0; i < 500; ++i)
        v = Util::Spring(v, 10.0f, buffer, 7, 6);
    EXPECT_NEAR(v, 10.0f, 1e-3);
}
