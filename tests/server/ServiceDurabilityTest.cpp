// An acknowledged publish is on disk: killing the service with SIGKILL loses none of them.
#include <gtest/gtest.h>

#include <thread>

#include "ServiceProcess.h"

namespace servicetest {
namespace {

TEST(Durability, AcknowledgedPublishesSurviveKillNineAndRestart) {
    TempDir dir;
    std::vector<std::string> titles, files;
    std::string token;
    {
        ServiceProcess service(dir.Path());
        ASSERT_TRUE(service.Start());
        AppClient app(service.Port(), service.Key());
        token = app.Register("survivor");
        ASSERT_FALSE(token.empty());
        // Publishes from several threads at once, so the kill lands while writes are in flight.
        std::vector<std::thread> writers;
        std::mutex lock;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&, w] {
                for (int i = 0; i < 6; ++i) {
                    std::string title = "song " + std::to_string(w) + "-" + std::to_string(i);
                    Reply upload = app.Upload(SongBytes(12, title));
                    if (upload.status != 200) continue;
                    Reply publish = app.Call({{"type", "PublishSong"}, {"filename", upload.body}, {"title", title},
                                              {"category", "none"}, {"meta", "{meta1}"}, {"length", "1"}},
                                             token);
                    if (publish.status != 200) continue;
                    std::lock_guard guard(lock);
                    titles.push_back(title);
                    files.push_back(upload.body);
                }
            });
        }
        for (auto& writer : writers) writer.join();
        service.Kill();
    }
    ASSERT_EQ(titles.size(), 24u);

    ServiceProcess again(dir.Path());
    ASSERT_TRUE(again.Start());
    AppClient app(again.Port(), again.Key());
    EXPECT_EQ(app.Call({{"type", "Login"}}, token).json["status"], "ok");
    Reply list = app.Call({{"type", "GetNewMusics"}, {"page", "1"}, {"perPage", "200"}}, token);
    std::set<std::string> listed;
    for (auto& clip : list.json["onlineData"]["clips"]) listed.insert(clip["title"].get<std::string>());
    for (const std::string& title : titles) EXPECT_TRUE(listed.count(title)) << title;
    for (const std::string& file : files) EXPECT_EQ(app.Get("/files/" + file).status, 200) << file;
}

}  // namespace
}  // namespace servicetest
