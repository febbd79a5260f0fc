#pragma once
// The challenge in the real headless app against a real navaz-service on loopback: another
// player publishes the songs the service hands out, the app registers and logs in by itself,
// and the test presses keys with fingers (or the computer keyboard) at chosen moments of the
// lane's clock.
//
// The service judges a result by the wall clock: a finish sooner than the song's length less
// 3 s after "StartGame" is refused. The app runs on the manual clock, so a run takes far less
// wall time than game time; FinishRun waits the real seconds the short test songs need before
// the last frame, as a player's run would have taken them.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServiceProcess.h"
#include "app/HeadlessApp.h"
#include "challenge/DoveraziveRirManager.h"
#include "challenge/UIInGameDoveraziveRir.h"
#include "common/KeyTouch.h"
#include "common/LiveApp.h"
#include "common/TempDir.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "online/OrgNetworkManager.h"
#include "persistence/GameManager.h"
#include "platform/audio/AudioClip.h"
#include "recording/OrgRecordManager.h"
#include "recording/RecordClip.h"
#include "screens/MessageWindow.h"
#include "screens/ToastItem.h"

namespace challengetest {

using navaz::DoveraziveRirManager;
using navaz::OrgRecordManager;

// A song of `notes` (key midiNumber, time) pairs, each 0.2 s long, on the default instrument.
inline navaz::RecordClip Song(const std::vector<std::pair<int, float>>& notes, float length) {
    navaz::RecordClip clip;
    clip.clipLength = length;
    clip.AddEvent({0.f, "SAZ", "santur"});
    for (auto [midi, time] : notes)
        clip.AddNote({midi, time, 0.2f});
    return clip;
}

struct ChallengeRig : ::testing::Test {
    TempDir dir{"challenge"};
    std::unique_ptr<servicetest::ServiceProcess> service;
    std::unique_ptr<servicetest::AppClient> client;
    std::unique_ptr<navaz::HeadlessApp> app;
    std::string author;
    // When the manager found its song: "StartGame" was answered just before.
    std::chrono::steady_clock::time_point found;
    float songLength = 0;

    struct Score {
        int points;
        float offset;
    };
    std::vector<Score> scored;

    void TearDown() override { app.reset(); }

    void StartService() {
        service = std::make_unique<servicetest::ServiceProcess>(dir / "service");
        service->LogRequestsTo(dir / "requests.log");
        ASSERT_TRUE(service->Start());
        client = std::make_unique<servicetest::AppClient>(service->Port(), service->Key());
        author = client->Register("نوازندهٔ تهران");
        ASSERT_FALSE(author.empty());
    }
    std::string ServiceUrl() const { return "http://127.0.0.1:" + std::to_string(service->Port()) + "/"; }

    // Another player's song, published; its clip id.
    std::string Publish(const navaz::RecordClip& clip, const std::string& title) {
        auto bytes = clip.GetBytes();
        servicetest::Reply upload = client->Upload(std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(upload.status, 200) << upload.body;
        servicetest::Reply publish = client->Call({{"type", "PublishSong"},
                                                   {"filename", upload.body},
                                                   {"title", title},
                                                   {"category", "none"},
                                                   {"meta", "{meta1}"},
                                                   {"length", std::to_string(clip.clipLength)}},
                                                  author);
        EXPECT_EQ(publish.status, 200) << publish.body;
        songLength = clip.clipLength;
        return publish.json.value("clipId", "");
    }

    // The app, started into its "App" scene, logged in and with its keyboard loaded.
    void Launch(const std::string& url, const std::string& key) {
        app = std::make_unique<navaz::HeadlessApp>(live::ServiceSettings(dir, url, key, 2));
        ASSERT_TRUE(app->Ready());
        ASSERT_TRUE(StepUntil([] {
            return navaz::OrgManager::instance && navaz::OrgManager::instance->KeyboardReady() &&
                   DoveraziveRirManager::Instance && OrgRecordManager::P;
        }));
        app->Step(90); // the start-up fade
        Manager().onScored.AddListener([this](int points, float offset) {
            scored.push_back({points, offset});
        });
    }
    void Launch() {
        Launch(ServiceUrl(), service->Key());
        ASSERT_TRUE(StepUntil([] { return navaz::OrgNetworkManager::accountId() != 0; }));
    }

    DoveraziveRirManager& Manager() { return *DoveraziveRirManager::Instance; }
    OrgRecordManager& Player() { return *OrgRecordManager::P; }
    navaz::UIInGameDoveraziveRir& Hud() { return *Manager().UIInGameDoveraziveRir; }

    // Frames of about a millisecond of real time each, until `done`.
    bool StepUntil(const std::function<bool()>& done, double seconds = 30) {
        return live::StepUntil(*app, done, seconds);
    }

    // From the tap on the challenge to the lane running at -2 s.
    void StartRun() {
        Manager().StartChallenge();
        ASSERT_TRUE(StepUntil([&] { return Manager().activeFlag; }));
        found = std::chrono::steady_clock::now();
        ASSERT_TRUE(StepUntil([&] { return Player().status == OrgRecordManager::Status::Playing; }));
    }

    // Steps until the lane's clock stands at `time` (a multiple of a frame from -2 s).
    void StepToTime(float time) {
        ASSERT_TRUE(StepUntil([&] { return Player().timer >= time - 0.001f; }, 60));
        ASSERT_NEAR(Player().timer, time, 0.001f) << "the clock passed " << time;
    }

    // Where a finger presses a key: the front of a white key, the middle of a black one.
    static engine::Vector2 KeyPoint(int midi) {
        return KeyTouchPoint(*navaz::OrgManager::instance,
                             *navaz::OrgManager::instance->MidiIdToOrgKey(midi));
    }

    // A finger on the key in the frame that brings the lane's clock to `time`; it lifts a frame
    // later.
    void PressAt(int midi, float time, int finger = 1) {
        StepToTime(time - navaz::HeadlessApp::FrameSeconds);
        app->Down(finger, KeyPoint(midi));
        app->Step();
        app->Up(finger, KeyPoint(midi));
    }
    void Chord(const std::vector<int>& midis, float time) {
        StepToTime(time - navaz::HeadlessApp::FrameSeconds);
        for (size_t i = 0; i < midis.size(); ++i)
            app->Down(static_cast<int>(i + 1), KeyPoint(midis[i]));
        app->Step();
        for (size_t i = 0; i < midis.size(); ++i)
            app->Up(static_cast<int>(i + 1), KeyPoint(midis[i]));
    }

    // To the end of the song, waiting the real seconds the service asks of a finish, and on
    // until the service has answered the result (one more request in its log). Which of the
    // two end sounds the audio engine was mixing after the run's last frame is kept.
    bool winSounding = false, loseSounding = false;
    void FinishRun() {
        const size_t before = service->RequestLines().size();
        ASSERT_TRUE(StepUntil([&] { return Player().timer >= songLength - 0.1f; }, 60));
        const auto due = found + std::chrono::seconds(static_cast<int>(std::ceil(songLength - 3)) + 1);
        std::this_thread::sleep_until(due);
        ASSERT_TRUE(StepUntil([&] {
            if (Manager().activeFlag) return false;
            winSounding = Manager().winAudio && Manager().winAudio->audioUsers.load() > 0;
            loseSounding = Manager().loseAudio && Manager().loseAudio->audioUsers.load() > 0;
            return true;
        }));
        ASSERT_TRUE(StepUntil([&] { return service->RequestLines().size() > before; }));
        Settle();
    }

    // Frames with a little real time between them, for answers on their way.
    void Settle(int frames = 40) {
        for (int i = 0; i < frames; ++i) {
            app->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    bool Shown(engine::Node* node) const { return node && node->ActiveInHierarchy(); }
    bool ToastShown(const std::string& raw) { return live::ToastShown(app->GetScene(), raw); }
    bool MessageShown(const std::string& raw) {
        auto* w = navaz::MessageWindow::instance;
        return w && w->GetNode().ActiveSelf() && w->text &&
               w->text->text == engine::ui::UiContext::Shape(raw);
    }

    // One column of the service's finished games, read from its own database.
    struct Game {
        std::string state;
        int stars = -1;
        double weight = -1;
    };
    std::vector<Game> Games() {
        std::vector<Game> out;
        sqlite3* db = nullptr;
        const std::string path = (service->DataDir() / "navaz.sqlite").string();
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
            sqlite3_close(db);
            return out;
        }
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT state, stars, score_weight FROM games ORDER BY id", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            Game g;
            const unsigned char* state = sqlite3_column_text(st, 0);
            g.state = state ? reinterpret_cast<const char*>(state) : "";
            g.stars = sqlite3_column_type(st, 1) == SQLITE_NULL ? -1 : sqlite3_column_int(st, 1);
            g.weight = sqlite3_column_type(st, 2) == SQLITE_NULL ? -1 : sqlite3_column_double(st, 2);
            out.push_back(g);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    // Taps a button found by its path under the canvas.
    void TapButton(const std::string& path) {
        engine::Node* n = app->GetScene().Find("Canvas/" + path);
        ASSERT_NE(n, nullptr) << path;
        ASSERT_TRUE(n->ActiveInHierarchy()) << path;
        app->Tap(engine::ui::RectOf(*n).CanvasRect().Center());
    }
};

} // namespace challengetest
