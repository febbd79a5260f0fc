// An acknowledged publish is on disk: killing the service with SIGKILL while publishes are still
// arriving loses none of those it answered.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "ServiceProcess.h"

namespace servicetest {
namespace {

// Four threads upload and publish songs until the service process is killed under them; a second
// process on the same directory must then list and serve each song whose publish was answered with
// 200. Titles and file names are recorded only after that answer, so they hold what the service
// has promised. They and the token are declared outside the inner block because they are compared
// after the first process and its client are gone.
TEST(Durability, AcknowledgedPublishesSurviveKillNineAndRestart) {
    TempDir dir;
    std::vector<std::string> titles, files;
    std::string token;
    {
        ServiceProcess service(dir.path);
        ASSERT_TRUE(service.Start());
        AppClient app(service.Port(), service.Key());
        token = app.Register("survivor");
        ASSERT_FALSE(token.empty());
        std::mutex lock;
        std::atomic<bool> stop{false};
        std::atomic<int> acknowledged{0};
        std::atomic<int> running{4};
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&, w] {
                // Counts a writer out however it leaves the loop, `break` included, so the wait
                // below ends even if all four give up early.
                struct Leave {
                    std::atomic<int>& running;
                    ~Leave() { --running; }
                } leave{running};
                for (int i = 0; !stop && i < 500; ++i) {
                    std::string title = "song " + std::to_string(w) + "-" + std::to_string(i);
                    Reply upload = app.Upload(SongBytes(12, title));
                    if (upload.status != 200) break;
                    Reply publish = app.Call({{"type", "PublishSong"},
                                              {"filename", upload.body},
                                              {"title", title},
                                              {"category", "none"},
                                              {"meta", "{meta1}"},
                                              {"length", "1"}},
                                             token);
                    if (publish.status != 200) break;
                    // Taken after both requests, so the lock guards the lists without making the
                    // writers take turns at the service.
                    std::lock_guard guard(lock);
                    titles.push_back(title);
                    files.push_back(upload.body);
                    ++acknowledged;
                }
            });
        }
        // Kill while the writers are still sending; what was answered before must be there.
        while (acknowledged < 40 && running > 0)
            std::this_thread::yield();
        // The kill precedes `stop`; the other way round the writers could finish first and leave
        // nothing in flight. A call that fails afterwards ends its writer.
        service.Kill();
        stop = true;
        for (auto& writer : writers)
            writer.join();
    }
    ASSERT_GE(titles.size(), 40u);
    ASSERT_LE(titles.size(), 200u) << "the page read back below holds 200 songs";

    ServiceProcess again(dir.path);
    ASSERT_TRUE(again.Start());
    AppClient app(again.Port(), again.Key());
    EXPECT_EQ(app.Call({{"type", "Login"}}, token).json["status"], "ok");
    Reply list = app.Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, token);
    std::set<std::string> listed;
    for (auto& clip : list.json["onlineData"]["clips"])
        listed.insert(clip["title"].get<std::string>());
    // Checked in one direction only: a publish stored just before the kill, its answer lost, may
    // be listed too.
    for (const std::string& title : titles)
        EXPECT_TRUE(listed.count(title)) << title;
    for (const std::string& file : files)
        EXPECT_EQ(app.Get("/files/" + file).status, 200) << file;
}

} // namespace
} // namespace servicetest
