/*
 * Checks what StreamLog lets through to its stream: secrets are kept out of the text, and messages
 * below a minimum level are dropped. Both tests log into a string stream and read it back.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(Log, NeverPrintsSecrets) {
    std::ostringstream out;
    platform::StreamLog log(out);
    // Only this token is registered. In the other cases the log has to spot the secret from the
    // text around it, such as "token": or apiKey.
    log.AddSecret("tok-3f9a2b");
    struct Case {
        const char* message;
        const char* secret;
        const char* kept;
    };
    const Case cases[] = {
        {"login ok, token tok-3f9a2b", "tok-3f9a2b", "login ok"},
        {"POST api.php inputParams=eyJtZXRob2QiOiJsb2dpbiJ9&x=1", "eyJtZXRob2Qi", "x=1"},
        {R"(answer {"token":"abc123def","name":"Sara"})", "abc123def", "Sara"},
        {"apiKey: K-998877 sent", "K-998877", "sent"},
        {"Authorization=Bearer-xyz9", "Bearer-xyz9", "Authorization"},
        {"key 19 pressed, monkey=5", "", "monkey=5"}, // ordinary words stay readable
    };
    for (const Case& c : cases) {
        out.str("");
        log.Warning(c.message);
        std::string line = out.str();
        // find("") returns 0, not npos, so the case without a secret has to skip this check.
        if (*c.secret) {
            EXPECT_EQ(line.find(c.secret), std::string::npos) << line;
        }
        EXPECT_NE(line.find(c.kept), std::string::npos) << line;
        EXPECT_EQ(line.rfind("[warning] ", 0), 0u) << line;
    }
}

TEST(Log, MinimumLevelFilters) {
    std::ostringstream out;
    platform::StreamLog log(out);
    log.SetMinimumLevel(platform::LogLevel::Warning);
    log.Debug("chatter");
    log.Error("broken");
    EXPECT_EQ(out.str(), "[error] broken\n");
}

} // namespace
