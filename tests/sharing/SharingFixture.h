#pragma once
// The headless app against a real navaz-service on loopback, seeded through the service's own
// API with songs by two players and an editor's choice: the online page, its rows and windows
// as a player meets them. Each test starts its own service (its quotas count per service).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ServiceProcess.h"
#include "app/HeadlessApp.h"
#include "common/LiveApp.h"
#include "common/TempDir.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "online/OrgNetworkManager.h"
#include "persistence/GameManager.h"
#include "screens/FText.h"
#include "screens/FadeSystem.h"
#include "screens/LoadingSystem.h"
#include "screens/MenuManager.h"
#include "screens/MessageWindow.h"
#include "screens/ToastItem.h"
#include "sharing/OnlinePage.h"
#include "sharing/UI_AdaptorList.h"
#include "sharing/UI_ClipRow.h"

// A song's bytes as the recorder writes them: a phrase up and down a Shur-like scale on the santur
// (the sound set every player has), `notes` notes over `length` seconds.
inline std::string Song(const std::string& title, float length, int notes = 24) {
    navaz::RecordClip clip;
    clip.name = title;
    clip.clipLength = length;
    clip.AddEvent({0.f, "SAZ", "santur"});
    static const int scale[] = {19, 20, 22, 24, 26, 27, 29, 31, 29, 27, 26, 24, 22, 20};
    for (int i = 0; i < notes; ++i)
        clip.AddNote({scale[i % 14], 0.5f + (length - 1) * float(i) / float(notes), 0.3f});
    const std::vector<uint8_t> bytes = clip.GetBytes();
    return std::string(bytes.begin(), bytes.end());
}

struct SharingApp : ::testing::Test {
    struct Account {
        std::string token;
        int64_t id = 0;
        std::string nickname;
    };

    TempDir dir{"sharing"};
    std::unique_ptr<servicetest::ServiceProcess> service;
    std::unique_ptr<servicetest::AppClient> client;
    std::unique_ptr<navaz::HeadlessApp> app;
    Account rana, kian, editor;
    // Published songs by title.
    std::map<std::string, int64_t> clips;

    void TearDown() override {
        app.reset();
        service.reset();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(service->Port()) + "/"; }

    void StartService() {
        service = std::make_unique<servicetest::ServiceProcess>(dir / "service");
        service->LogRequestsTo(dir / "requests.log");
        ASSERT_TRUE(service->Start());
        client = std::make_unique<servicetest::AppClient>(service->Port(), service->Key());
    }

    servicetest::Reply Call(servicetest::Members members, const Account& who) const {
        return client->Call(std::move(members), who.token);
    }

    Account MakeAccount(const std::string& nickname, const std::string& avatarKey) {
        Account a;
        a.nickname = nickname;
        a.token = client->Register(nickname);
        EXPECT_FALSE(a.token.empty()) << nickname;
        Call({{"type", "SetAvatar"}, {"avatar", R"({"type":0,"data":")" + avatarKey + "\"}"}}, a);
        const servicetest::Reply login = Call({{"type", "Login"}}, a);
        a.id = std::stoll(login.json.value("accountId", "0"));
        return a;
    }

    int64_t Publish(const Account& who, const std::string& title, float length, int notes = 24) {
        const servicetest::Reply up = client->Upload(Song(title, length, notes));
        EXPECT_EQ(up.status, 200) << up.body;
        char lengthText[32];
        std::snprintf(lengthText, sizeof lengthText, "%g", length);
        const servicetest::Reply published = Call({{"type", "PublishSong"},
                                                   {"filename", up.body},
                                                   {"title", title},
                                                   {"category", "none"},
                                                   {"meta", "{meta1}"},
                                                   {"length", lengthText}},
                                                  who);
        EXPECT_EQ(published.status, 200) << published.body;
        const int64_t id = std::stoll(published.json.value("clipId", "0"));
        clips[title] = id;
        return id;
    }

    void Rate(const Account& who, int64_t clip, const std::string& score) {
        EXPECT_EQ(
            Call({{"type", "SetMusicRate"}, {"clipId", std::to_string(clip)}, {"rateScore", score}}, who)
                .status,
            200);
    }

    bool MakeEditor(int64_t accountId) const {
        const std::string command = std::string(NAVAZ_SERVICE_BINARY) + " admin make-editor " +
                                    std::to_string(accountId) + " --data " + service->DataDir().string() +
                                    " > /dev/null";
        return std::system(command.c_str()) == 0;
    }

    // Two players and an editor; Persian and Arabic letter forms and a zero-width non-joiner in the
    // titles, a blank title, ratings and one editor's choice.
    void Seed() {
        rana = MakeAccount("رعنا", "avatar_2");
        kian = MakeAccount("کیان", "avatar_4");
        editor = MakeAccount("ویراستار", "avatar_6");
        ASSERT_TRUE(MakeEditor(editor.id));
        Publish(rana, "بهار دلکش", 125);
        Publish(rana, "شب\u200cهای تهران", 95);
        Publish(rana, "   ", 30);                             // kept as the empty title
        Publish(kian, "ترانه \u0643وچ\u0643", 61);            // Arabic kaf
        Publish(kian, "\u064Aاد ا\u064Aام", 200);             // Arabic yeh
        Publish(kian, "سه‌تار در باران", 3725); // an hour-long import
        Rate(editor, clips["بهار دلکش"], "1");
        Rate(kian, clips["بهار دلکش"], "0.5");
        Rate(rana, clips["ترانه \u0643وچ\u0643"], "-0.5");
        EXPECT_EQ(Call({{"type", "SetEditorChoiceSong"},
                        {"clipId", std::to_string(clips["سه‌تار در باران"])}},
                       editor)
                      .status,
                  200);
    }

    navaz::AppSettings Settings() const { return live::ServiceSettings(dir, Url(), service->Key(), 3); }

    // A start of the app; it logs in (registering first on a fresh data folder) and is made a
    // player of `level`.
    void Launch(int level = 5) {
        app.reset();
        app = std::make_unique<navaz::HeadlessApp>(Settings());
        ASSERT_TRUE(app->Ready());
        ASSERT_TRUE(StepUntil([] { return navaz::OrgNetworkManager::accountId() != 0; }));
        navaz::GameManager::level(level);
        // The start-up fade covers the screen, and takes the touches, for its first seconds.
        ASSERT_TRUE(StepUntil([] { return navaz::FadeSystem::p && navaz::FadeSystem::p->Level() <= 0; }));
        app->Step(2);
    }

    bool StepUntil(const std::function<bool()>& done, double seconds = 20) {
        return live::StepUntil(*app, done, seconds);
    }

    // A picture of the frame for a look with the eye, when NAVAZ_KEEP_SCREENSHOTS names a folder.
    void Keep(const std::string& name) {
        if (const char* keep = std::getenv("NAVAZ_KEEP_SCREENSHOTS")) {
            std::filesystem::create_directories(keep);
            app->Screenshot(std::filesystem::path(keep) / (name + ".png"));
        }
    }

    static bool Loading() { return navaz::LoadingSystem::p && navaz::LoadingSystem::p->Shown(); }
    // Until the loading overlay has closed (and the windows' motions have settled).
    bool Settle() {
        app->Step(2);
        const bool idle = StepUntil([] { return !Loading(); });
        app->Step(12);
        return idle;
    }

    navaz::OnlinePage& Page() const { return *navaz::OnlinePage::instance; }

    void OpenOnline() {
        ASSERT_TRUE(navaz::MenuManager::p);
        navaz::MenuManager::p->GoToOnline();
        ASSERT_TRUE(Settle());
        Keep("online-opened");
    }

    engine::Node* Find(const std::string& path) const { return app->GetScene().Find(path); }
    engine::Node* FindOrFail(const std::string& path) const {
        engine::Node* n = Find(path);
        EXPECT_TRUE(n) << path;
        return n;
    }
    // A tap on the middle of the node, as the player's finger would land.
    void TapNode(engine::Node& node) {
        app->Tap(engine::ui::RectOf(node).CanvasRect().Center());
        app->Step();
    }
    void TapPath(const std::string& path) {
        if (engine::Node* n = FindOrFail(path)) TapNode(*n);
    }
    void TapCategory(const std::string& type) { TapPath("Canvas/Pages/Online/Categories/GoTo" + type); }
    // The seeded service and the app logged in to it, on the online page's newest songs.
    void OpenNewSongs() {
        StartService();
        Seed();
        Launch();
        OpenOnline();
        TapCategory("NewMusics");
        ASSERT_TRUE(Settle());
    }

    std::string Title() const { return Page().title ? Page().title->text() : std::string(); }

    // What the rows show, in order: a song's title, a player's nickname or a device song's name.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const navaz::OnlinePage::Row& r : Page().rows) {
            if (r->type == navaz::OnlinePage::ClipRowData::Type::Offline)
                names.push_back("device:" + std::string(navaz::RecordClip::TextOf(r->offlineData->name)));
            else if (r->onlineData.contains("title"))
                names.push_back(r->onlineData["title"].get<std::string>());
            else
                names.push_back(r->onlineData.value("nickname", ""));
        }
        return names;
    }
    // The index of the row titled `title` (a failure, and 0, when there is none).
    int RowOf(const std::string& title) const {
        const std::vector<std::string> names = Names();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == title) return int(i);
        ADD_FAILURE() << "no row " << title;
        return 0;
    }

    // The view that shows row `index` now, or null when it is not on screen.
    navaz::UI_ClipRow* ViewOf(int index) const {
        for (navaz::UI_AdaptorList::UI_AdaptorItem* item : Page().clipsAdaptorList->adaptorList)
            if (item->index == index && item->GetNode().ActiveSelf())
                return dynamic_cast<navaz::UI_ClipRow*>(item);
        return nullptr;
    }

    bool ToastShown(const std::string& raw) const { return live::ToastShown(app->GetScene(), raw); }

    // The message window's text while it is open, else empty.
    std::string Message() const {
        navaz::MessageWindow* w = navaz::MessageWindow::instance;
        if (!w || !w->GetNode().ActiveSelf() || !w->text) return {};
        return w->text->text;
    }
    static std::string Shaped(const std::string& raw) { return engine::ui::UiContext::Shape(raw); }

    // Requests to the service whose line holds `what` ("/api.php", "/files/").
    int Requests(const std::string& what) const {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        int n = 0;
        for (const std::string& line : service->RequestLines())
            if (line.find(what) != std::string::npos) ++n;
        return n;
    }
};
