// The whole app, headless: the first page's button leads to the instrument, fingers play it,
// and a screenshot shows two held keys tilted and lit.
#include "app/HeadlessApp.h"
#include "common/KeyTouch.h"
#include "common/TempDir.h"

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgKeyAudio.h"
#include "instrument/OrgManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "platform/Platform.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/SoundPool.h"
#include "screens/LoadingSystem.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace navaz {
namespace {

class HeadlessKeyboardTest : public ::testing::Test {
  protected:
    std::unique_ptr<HeadlessApp> Start(bool onKeyboard) {
        AppSettings s;
        s.dataDir = root / "data";
        s.cacheDir = root / "cache";
        s.headless = true;
        if (onKeyboard) s.startPage = "Game";
        s.startScene = "App";
        auto app = std::make_unique<HeadlessApp>(s);
        return app;
    }

    bool WaitReady(HeadlessApp& app) {
        for (int i = 0; i < 2000; ++i) {
            app.Step();
            if (OrgManager::instance && OrgManager::instance->KeyboardReady()) {
                app.Step(80); // the start-up fade (2 s) covers the keys until then
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }

    // Canvas point of a key's playing surface: the front of a white key, the middle of a black.
    static engine::Vector2 KeyPoint(int keyId) {
        return KeyTouchPoint(*OrgManager::instance, *OrgManager::instance->IdToOrgKey(keyId));
    }

    TempDir root{"keyboard"};
};

TEST_F(HeadlessKeyboardTest, TheFirstPageLeadsToAKeyboardThatFingersPlay) {
    auto app = Start(false);
    ASSERT_TRUE(app->Ready());
    ASSERT_TRUE(WaitReady(*app));
    engine::Node* game = app->GetScene().Find("Canvas/Pages/Game");
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(game->ActiveSelf());
    engine::Node* start = app->GetScene().Find("Canvas/Pages/EnterPage/StartButton");
    ASSERT_NE(start, nullptr);
    app->Step(20); // the page has faded in
    app->Tap(engine::ui::RectOf(*start).CanvasRect().Center());
    app->Step(20);
    engine::Node* play = app->GetScene().Find("Canvas/Pages/MainMenu/Tiles/PlayButton");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->ActiveInHierarchy());
    app->Tap(engine::ui::RectOf(*play).CanvasRect().Center());
    app->Step(20);
    EXPECT_TRUE(game->ActiveSelf());
    app->Down(3, KeyPoint(25));
    app->Step();
    EXPECT_TRUE(OrgManager::instance->IdToOrgKey(25)->isDown);
    app->Up(3, KeyPoint(25));
    app->Step();
    EXPECT_FALSE(OrgManager::instance->IdToOrgKey(25)->isDown);
}

TEST_F(HeadlessKeyboardTest, ChoosingAnInstrumentLoadsItUnderTheLoadingOverlayAndRemembersIt) {
    auto app = Start(true);
    ASSERT_TRUE(app->Ready());
    ASSERT_TRUE(WaitReady(*app));
    ASSERT_NE(LoadingSystem::p, nullptr);
    auto piano =
        *std::find_if(ValueResources::instance->profiles.begin(), ValueResources::instance->profiles.end(),
                      [](auto& p) { return p->key == "piano"; });
    OrgManager::instance->LoadSaz(piano, true);
    bool overlaySeen = false;
    for (int i = 0; i < 2000 && OrgManager::instance->currentProfile != piano; ++i) {
        app->Step();
        overlaySeen |= LoadingSystem::p->Shown();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_EQ(OrgManager::instance->currentProfile, piano);
    EXPECT_TRUE(overlaySeen);
    EXPECT_FLOAT_EQ(LoadingSystem::p->ShownProgress(), 1.f);
    EXPECT_EQ(SaveSystem::GetString(SaveKeys::selectedSaz, ""), "piano");
}

TEST_F(HeadlessKeyboardTest, ScreenshotOfTwoHeldKeysShowsThemTiltedAndLit) {
    auto app = Start(true); // --page Game opens on the instrument
    ASSERT_TRUE(app->Ready());
    ASSERT_TRUE(WaitReady(*app));
    // The picture is of the keys: the first-touch hint over them is put away.
    if (engine::Node* hint = app->GetScene().Find("Canvas/Pages/Game/SwipeTutorial")) hint->SetActive(false);
    app->Step(20);
    const engine::Vector2 white = KeyPoint(25), black = KeyPoint(28);
    app->Down(1, white);
    app->Down(2, black);
    app->Step(3);
    OrgKey& w = *OrgManager::instance->IdToOrgKey(25);
    OrgKey& b = *OrgManager::instance->IdToOrgKey(28);
    ASSERT_TRUE(w.isDown);
    ASSERT_TRUE(b.isDown);
    EXPECT_NEAR(w.spin->EulerAngles().z, 6.f, 0.01f);

    const char* out = std::getenv("NAVAZ_KEYBOARD_SCREENSHOT");
    const std::filesystem::path file = out ? std::filesystem::path(out) : root / "keyboard-two-keys.png";
    ASSERT_TRUE(app->Screenshot(file));
    EXPECT_GT(std::filesystem::file_size(file), 10000u);

    // The held white key shows its pressed saffron-ivory, its idle neighbour ivory.
    const platform::Picture* s = app->Render();
    ASSERT_TRUE(s);
    const platform::Picture::Rgba pressed = s->At(int(white.x), 720 - int(white.y));
    const engine::Vector2 idle = KeyPoint(29);
    const platform::Picture::Rgba normal = s->At(int(idle.x), 720 - int(idle.y));
    EXPECT_GT(pressed.r - pressed.b, 60) << int(pressed.r) << "," << int(pressed.g) << "," << int(pressed.b);
    EXPECT_LT(normal.r - normal.b, 40) << int(normal.r) << "," << int(normal.g) << "," << int(normal.b);
    const platform::Picture::Rgba blackPressed = s->At(int(black.x), 720 - int(black.y));
    EXPECT_GT(blackPressed.r - blackPressed.b, 15); // dark amber, not black
}

// Fingers on the whole app, frame by frame, with what each frame must show: keys held and
// let go, and the keys whose voice started a new stream on the sound pool in that frame.
// Afterwards the pool itself must have started every one of those streams and, once the
// notes have faded, ended them.
TEST_F(HeadlessKeyboardTest, SlidesTwoFingersAndAStillFingerPlayThePoolAsTouchesSay) {
    auto app = Start(true);
    ASSERT_TRUE(app->Ready());
    ASSERT_TRUE(WaitReady(*app));
    app->Step(20);
    platform::AudioEngine& audio = *app->GetPlatform().audio;
    std::vector<platform::AudioEvent> events;
    audio.onEvent = [&](const platform::AudioEvent& e) { events.push_back(e); };

    struct Frame {
        std::function<void(HeadlessApp&)> act; // before the frame
        int repeat;                            // frames with no further action
        std::set<int> held, up, started;
    };
    auto down = [](int f, int key) { return [=](HeadlessApp& a) { a.Down(f, KeyPoint(key)); }; };
    auto move = [](int f, int key) { return [=](HeadlessApp& a) { a.Move(f, KeyPoint(key)); }; };
    auto lift = [](int f, int key) { return [=](HeadlessApp& a) { a.Up(f, KeyPoint(key)); }; };
    auto both = [](auto x, auto y) {
        return [=](HeadlessApp& a) {
            x(a);
            y(a);
        };
    };
    auto still = [](HeadlessApp&) {};
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    };
    const std::vector<Case> cases = {
        {"a finger slides over three keys, then fast over several",
         {{down(1, 25), 1, {25}, {}, {25}},
          {move(1, 26), 1, {26}, {}, {26}}, // the new key at once; the old one may hold a frame
          {move(1, 28), 1, {28}, {}, {28}},
          {still, 1, {28}, {25}, {}}, // two frames after the finger left it
          {still, 1, {28}, {25, 26}, {}},
          {move(1, 32), 1, {32}, {29, 30, 31}, {32}}, // only the key under the finger
          {still, 3, {32}, {28, 29, 30, 31}, {}},
          {lift(1, 32), 1, {}, {32}, {}}}},
        {"two fingers land in one frame and each holds its key",
         {{both(down(1, 25), down(2, 29)), 1, {25, 29}, {}, {25, 29}},
          {still, 40, {25, 29}, {}, {}},
          {lift(2, 29), 1, {25}, {29}, {}},
          {still, 5, {25}, {29}, {}},
          {lift(1, 25), 1, {}, {25}, {}}}},
        {"two fingers on one key: one note, held until the second lifts",
         {{both(down(1, 30), down(2, 30)), 1, {30}, {}, {30}},
          {lift(2, 30), 1, {30}, {}, {}},
          {still, 3, {30}, {}, {}},
          {lift(1, 30), 1, {}, {30}, {}}}},
        {"a finger resting on a key holds it and its one note",
         {{down(1, 37), 1, {37}, {}, {37}},
          {still, 100, {37}, {}, {}}, // 2.5 s of Stationary frames, within the 3-s sample
          {lift(1, 37), 1, {}, {37}, {}}}},
    };

    OrgManager& m = *OrgManager::instance;
    const int pool = m.soundPool->PoolId();
    auto seen = [&](platform::AudioEventType type, int id) {
        return std::any_of(events.begin(), events.end(),
                           [&](const auto& e) { return e.type == type && e.pool == pool && e.id == id; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int> streams;
        int frameNo = 0;
        for (const Frame& f : c.frames) {
            for (int r = 0; r < f.repeat; ++r) {
                ++frameNo;
                SCOPED_TRACE("frame " + std::to_string(frameNo));
                std::map<int, int> before;
                for (OrgKey* k : m.keys)
                    before[k->keyId] = k->keyAudio->streamId;
                if (r == 0) f.act(*app);
                app->Step();
                for (int id : f.held)
                    EXPECT_TRUE(m.IdToOrgKey(id)->isDown) << "key " << id;
                for (int id : f.up)
                    EXPECT_FALSE(m.IdToOrgKey(id)->isDown) << "key " << id;
                std::set<int> started;
                for (OrgKey* k : m.keys) {
                    const int now = k->keyAudio->streamId;
                    if (now > 0 && now != before[k->keyId]) {
                        started.insert(k->keyId);
                        streams.insert(now);
                    }
                }
                EXPECT_EQ(started, r == 0 ? f.started : std::set<int>{});
                // The pool renders in real time: wait for it to start this frame's notes
                // without moving the game on.
                auto poolStarted = [&] {
                    for (int id : started)
                        if (!seen(platform::AudioEventType::StreamStarted,
                                  m.IdToOrgKey(id)->keyAudio->streamId))
                            return false;
                    return true;
                };
                for (int i = 0; i < 2000 && !poolStarted(); ++i) {
                    audio.DrainCompletions();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                EXPECT_TRUE(poolStarted());
                for (int id : f.held)
                    EXPECT_FALSE(
                        seen(platform::AudioEventType::StreamEnded, m.IdToOrgKey(id)->keyAudio->streamId))
                        << "the held key " << id << " lost its note";
            }
        }
        // The notes fade out (the default set's release is under a second).
        app->Step(60);
        for (OrgKey* k : m.keys)
            EXPECT_FALSE(k->keyAudio->isPlaying) << "key " << k->keyId;
        auto allSeen = [&] {
            for (int id : streams)
                if (!seen(platform::AudioEventType::StreamStarted, id) ||
                    !seen(platform::AudioEventType::StreamEnded, id))
                    return false;
            return true;
        };
        for (int i = 0; i < 2000 && !allSeen(); ++i) {
            audio.DrainCompletions();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int id : streams) {
            EXPECT_TRUE(seen(platform::AudioEventType::StreamStarted, id)) << "stream " << id;
            EXPECT_TRUE(seen(platform::AudioEventType::StreamEnded, id)) << "stream " << id;
        }
    }
    audio.onEvent = nullptr;
}

} // namespace
} // namespace navaz
