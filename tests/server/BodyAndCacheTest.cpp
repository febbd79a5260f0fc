// The service's readers of request bodies, and the caches that let it answer lists and files
// without asking the database each time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AnswerCache.h"
#include "FileCache.h"
#include "FormData.h"

namespace service {
namespace {

// A name present without a value gives an empty string, with or without its equals sign; nullopt
// is kept for a form that lacks the name. Escapes are decoded in names as well as values: %50 is
// P, so input%50arams matches, and %2B and %3D come back as + and =.
TEST(FormData, FieldsOfAUrlEncodedForm) {
    struct Case {
        const char* form;
        std::optional<std::string> value;
    };
    for (const Case& c : std::vector<Case>{
             {"inputParams=eyJ0", "eyJ0"},
             {"a=1&inputParams=ab%2Bcd%3D%3D&b=2", "ab+cd=="},
             {"inputParams=a+b", "a b"},     // a blank, which Base64 reads as the plus it was
             {"inputParams=%zz%4", "%zz%4"}, // not an escape: kept as it is
             {"inputParams=", ""},
             {"inputParams", ""},
             {"input%50arams=x", "x"},
             {"other=inputParams", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(FormData::Field(c.form, "inputParams"), c.value) << c.form;
    }
}

TEST(FormData, TheFilePartOfAMultipartForm) {
    const std::string type = "multipart/form-data; boundary=XyZ";
    // Writes one part: delimiter line, headers, blank line, content. The final line break belongs
    // to the delimiter that follows and not to the content, so the caller must append another part
    // or the closing --XyZ--.
    auto part = [](const std::string& headers, const std::string& content) {
        return "--XyZ\r\n" + headers + "\r\n\r\n" + content + "\r\n";
    };
    const std::string fileHeader = "Content-Disposition: form-data; name=\"file\"; filename=\"file.dat\"\r\n"
                                   "Content-Type: application/octet-stream";
    struct Case {
        const char* what;
        std::string type;
        std::string body;
        std::optional<std::string> content;
    };
    // Content ends only at a line break followed by the delimiter. That is why "song\r\nbytes"
    // keeps its inner line break and "a--XyZb" comes back whole, while a body cut off before a
    // delimiter gives nothing instead of a shortened file.
    std::vector<Case> cases{
        {"one part", type, part(fileHeader, "song\r\nbytes") + "--XyZ--\r\n", "song\r\nbytes"},
        {"after another part", type,
         part("Content-Disposition: form-data; name=\"filename\"", "x") + part(fileHeader, "S") + "--XyZ--",
         "S"},
        {"a preamble and a quoted boundary", "multipart/form-data; charset=utf-8; boundary=\"XyZ\"",
         "ignored\r\n" + part(fileHeader, "S") + "--XyZ--", "S"},
        {"empty content", type, part(fileHeader, "") + "--XyZ--", ""},
        {"content that holds the boundary without its line break", type,
         part(fileHeader, "a--XyZb") + "--XyZ--", "a--XyZb"},
        {"no closing delimiter", type, "--XyZ\r\n" + fileHeader + "\r\n\r\nsong bytes", std::nullopt},
        {"only a part named filename", type,
         part("Content-Disposition: form-data; filename=\"file\"", "S") + "--XyZ--", std::nullopt},
        {"no boundary", "multipart/form-data", part(fileHeader, "S") + "--XyZ--", std::nullopt},
        {"another boundary", "multipart/form-data; boundary=Other", part(fileHeader, "S") + "--XyZ--",
         std::nullopt},
        {"not multipart", "application/x-www-form-urlencoded", "file=S", std::nullopt},
        {"a header that never ends", type, "--XyZ\r\n" + fileHeader, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string why;
        auto found = FormData::Part(c.type, c.body, "file", why);
        // Copying into an optional string compares by content and keeps an empty part, which was
        // found, apart from a part that was not.
        EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, c.content)
            << c.what;
        // Each refusal must also leave a reason in why.
        if (!c.content) {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
}

AnswerCache::Text Text(const std::string& text) {
    return std::make_shared<const std::string>(text);
}

TEST(AnswerCache, AnAnswerIsMadeOncePerMarkAndAgeAndFailuresAreNotKept) {
    // The bounds are 16 answers, 1 MiB of text and an age of 5. Get takes the key, the mark the
    // answer must reflect and the current time. An answer made at 100 still serves at 104, but the
    // one made at 104 is made again at 109, so an age of exactly 5 is already too old.
    AnswerCache cache(16, 1 << 20, 5);
    int made = 0;
    auto make = [&] {
        ++made;
        return Text("page " + std::to_string(made));
    };
    EXPECT_EQ(*cache.Get("new", 1, 100, make), "page 1");
    EXPECT_EQ(*cache.Get("new", 1, 104, make), "page 1");
    EXPECT_EQ(*cache.Get("new", 2, 104, make), "page 2") << "a change since";
    EXPECT_EQ(*cache.Get("new", 1, 104, make), "page 2") << "made after a later change: still good";
    EXPECT_EQ(*cache.Get("new", 2, 109, make), "page 3") << "too old";
    EXPECT_EQ(*cache.Get("day", 2, 109, make), "page 4") << "another key";
    // The null result goes to the caller but leaves no entry, so the next call for "week" runs
    // make again and the counter moves from 4 to 5.
    EXPECT_EQ(cache.Get("week", 2, 109, [] { return AnswerCache::Text(); }), nullptr);
    EXPECT_EQ(*cache.Get("week", 2, 109, make), "page 5") << "a failure is not kept";
}

TEST(AnswerCache, CallersOfAMissingAnswerWaitForTheOneMakingIt) {
    AnswerCache cache(16, 1 << 20, 5);
    std::atomic<int> made{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> callers;
    std::vector<AnswerCache::Text> seen(8);
    for (size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own element of seen, and the elements are read after the
        // joins, so the vector needs no lock.
        callers.emplace_back([&, i] {
            seen[i] = cache.Get("week", 7, 100, [&] {
                ++made;
                while (!release)
                    std::this_thread::yield();
                return Text("ranked");
            });
        });
    }
    // Once made is above zero, one caller is inside the maker and stays there until release is
    // set.
    while (made == 0)
        std::this_thread::yield();
    // Gives the other callers time to arrive and wait. One that comes later still finds the
    // finished answer under the same key, mark and time, so the count stays 1 either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(made, 1);
    for (const auto& text : seen)
        EXPECT_EQ(*text, "ranked");
}

TEST(AnswerCache, TheLeastRecentlyUsedGoFirstPastTheBounds) {
    AnswerCache cache(2, 1 << 20, 5);
    int made = 0;
    auto make = [&] { return Text(std::to_string(++made)); };
    cache.Get("a", 1, 100, make);
    cache.Get("b", 1, 100, make);
    // This hit makes nothing, but it moves "a" ahead of "b" in order of use, so "c", the third
    // entry in a cache of two, pushes out "b". Answers 1 to 3 went to a, b and c, which is why "b"
    // comes back as "4".
    cache.Get("a", 1, 100, make);
    cache.Get("c", 1, 100, make); // b goes
    EXPECT_EQ(*cache.Get("a", 1, 100, make), "1");
    EXPECT_EQ(*cache.Get("b", 1, 100, make), "4");

    // Here the byte bound decides: two answers of 6 bytes make 12, over the limit of 10, so "x"
    // goes although 100 entries would fit.
    AnswerCache small(100, 10, 5);
    small.Get("x", 1, 100, [] { return Text("123456"); });
    small.Get("y", 1, 100, [] { return Text("123456"); });
    EXPECT_EQ(*small.Get("x", 1, 100, [] { return Text("again"); }), "again") << "past the bytes";
}

TEST(FileCache, FilesAreForgottenOnWithdrawalAndReadAgainWhenOld) {
    FileCache cache(1 << 20, std::chrono::milliseconds(200));
    auto bytes = std::make_shared<const std::string>("song");
    cache.Keep("a", bytes);
    ASSERT_NE(cache.Find("a"), nullptr);
    EXPECT_EQ(*cache.Find("a"), "song");
    cache.Forget("a");
    EXPECT_EQ(cache.Find("a"), nullptr);
    cache.Keep("b", bytes);
    // The sleep outlasts the 200 ms age limit. The lookups of "a" above rely on the opposite,
    // running within 200 ms of Keep.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(cache.Find("b"), nullptr) << "another instance may have withdrawn it meanwhile";
}

} // namespace
} // namespace service
