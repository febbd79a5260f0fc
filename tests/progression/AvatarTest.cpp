/*
 * Checks that an avatar survives being written as JSON and read back, and that unreadable text
 * yields a default avatar plus a logged error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "persistence/Avatar.h"
#include "platform/Log.h"

using navaz::Avatar;

TEST(Avatar, JsonRoundTripsAndDamagedTextFallsBackWithAnError) {
    for (const Avatar& a :
         {Avatar{Avatar::Type::Inner, "avatar_tar"}, Avatar{Avatar::Type::Link, "https://x/y.png"},
          Avatar{Avatar::Type::Inner, "آواتار \"۱\""}}) {
        const std::string json = a.ToJson();
        EXPECT_NE(json.find('\n'), std::string::npos); // the indented form
        EXPECT_EQ(Avatar::Pars(json), a) << json;
    }
    // Readers take any JSON form of the object.
    EXPECT_EQ(Avatar::Pars(R"({"data":"setar","type":0})"), (Avatar{Avatar::Type::Inner, "setar"}));
    // Missing data is accepted and reads as empty, whereas a missing type is among the rejected
    // inputs below.
    EXPECT_EQ(Avatar::Pars(R"({"type":1})"), (Avatar{Avatar::Type::Link, ""}));

    std::ostringstream text;
    platform::StreamLog log(text);
    for (const char* bad :
         {"", "{", "[]", R"({"type":"0","data":"a"})", R"({"data":"a"})", R"({"type":0,"data":5})"}) {
        // Emptied each round, so the message found must come from this input.
        text.str("");
        EXPECT_EQ(Avatar::Pars(bad, &log), Avatar{}) << bad;
        EXPECT_NE(text.str().find("avatar JSON unreadable"), std::string::npos) << bad;
    }
}
