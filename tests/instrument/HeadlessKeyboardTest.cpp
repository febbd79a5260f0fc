// The whole app, headless: the first page's button leads to the instrument, fingers play it,
// and a screenshot shows two held keys tilted and lit.
#include "app/HeadlessApp.h"

#include "engine/Camera.h"
#include "engine/Node.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "screens/LoadingSystem.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace navaz {
namespace {

SDL_Color Pixel(SDL_Surface* s, int x, int yTop) {
    SDL_LockSurface(s);
    Uint8* row = static_cast<Uint8*>(s->pixels) + yTop * s->pitch;
    Uint32 p = 0;
    std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    SDL_Color c;
    SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

class HeadlessKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("navaz-keyboard-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::unique_ptr<HeadlessApp> Start(bool devMode) {
        AppSettings s;
        s.dataDir = root / "data";
        s.cacheDir = root / "cache";
        s.headless = true;
        s.devMode = devMode;
        s.startScene = "App";
        auto app = std::make_unique<HeadlessApp>(s);
        return app;
    }

    bool WaitReady(HeadlessApp& app) {
        for (int i = 0; i < 2000; ++i) {
            app.Step();
            if (OrgManager::instance && OrgManager::instance->KeyboardReady()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }

    // Canvas point of a key's playing surface: the front of a white key, the middle of a black.
    static engine::Vector2 KeyPoint(int keyId) {
        OrgKey& k = *OrgManager::instance->IdToOrgKey(keyId);
        engine::Vector3 local = k.colliderCenter;
        local.y += k.colliderSize.y / 2;
        if (k.type == OrgKey::Type::White) local.x -= k.colliderSize.x * 0.35f;
        const engine::Vector3 s = OrgManager::instance->cameraKeyboard->WorldToScreenPoint(k.GetNode().TransformPoint(local));
        return {s.x, s.y};
    }

    std::filesystem::path root;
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
    app->Tap({640, 720 - (360 + 128)});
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
    auto piano = *std::find_if(ValueResources::instance->profiles.begin(), ValueResources::instance->profiles.end(),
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
    EXPECT_EQ(SaveSystem::GetString("selectedSaz", ""), "piano");
}

TEST_F(HeadlessKeyboardTest, ScreenshotOfTwoHeldKeysShowsThemTiltedAndLit) {
    auto app = Start(true); // developer mode opens on the instrument
    ASSERT_TRUE(app->Ready());
    ASSERT_TRUE(WaitReady(*app));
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
    SDL_Surface* s = app->Render();
    const SDL_Color pressed = Pixel(s, int(white.x), 720 - int(white.y));
    const engine::Vector2 idle = KeyPoint(29);
    const SDL_Color normal = Pixel(s, int(idle.x), 720 - int(idle.y));
    EXPECT_GT(pressed.r - pressed.b, 60) << int(pressed.r) << "," << int(pressed.g) << "," << int(pressed.b);
    EXPECT_LT(normal.r - normal.b, 40) << int(normal.r) << "," << int(normal.g) << "," << int(normal.b);
    const SDL_Color blackPressed = Pixel(s, int(black.x), 720 - int(black.y));
    EXPECT_GT(blackPressed.r - blackPressed.b, 15); // dark amber, not black
}

} // namespace
} // namespace navaz
