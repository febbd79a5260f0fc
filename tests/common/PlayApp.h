/*
 * Drives an app by frames for gtest fixtures: Launch builds the app, swaps in the test's clock and
 * link recorder, seeds the random numbers and only then steps. Lookups and taps go through that
 * app, so Launch has to come first. The clock and link pointers refer to objects the app's
 * platform owns, and hold until the next Launch or TearDown.
 */
#pragma once
// The whole app, headless, opened on a page, with the wall clock in the test's hand and links
// recorded instead of opened; helpers that find the screens' elements by node path and tap them
// where they are drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessApp.h"
#include "common/TempDir.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "persistence/DataTypeBase.h"
#include "platform/Platform.h"
#include "platform/clock/WallClock.h"
#include "platform/url/UrlOpener.h"
#include "screens/DisplayButtonItem.h"
#include "screens/OrgMenuManager.h"

struct RecordingOpener final : platform::UrlOpener {
    std::vector<std::string> opened;
    bool Open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
};

struct PlayApp : ::testing::Test {
    TempDir dir{"play"};
    std::unique_ptr<navaz::HeadlessApp> app;
    platform::ManualWallClock* clock = nullptr;
    RecordingOpener* links = nullptr;

    // A fresh or a returning start (the same data folder) on `page` ("" = the first page).
    void Launch(const std::string& page, long frames = 100) {
        // The old app goes before the new one is built, so two never use the data folder at once.
        app.reset();
        navaz::AppSettings s;
        s.dataDir = dir.path / "data";
        s.cacheDir = dir.path / "cache";
        s.startScene = "App";
        s.startPage = page;
        app = std::make_unique<navaz::HeadlessApp>(s);
        // A failed ASSERT leaves only Launch; the test body runs on unless it checks for a fatal
        // failure.
        ASSERT_TRUE(app->Ready());
        auto wall = std::make_unique<platform::ManualWallClock>(1735000000, 12600);
        // Taken before the move, which empties the unique_ptr.
        clock = wall.get();
        app->GetPlatform().wallClock = std::move(wall);
        auto opener = std::make_unique<RecordingOpener>();
        links = opener.get();
        app->GetPlatform().urlOpener = std::move(opener);
        app->GetWorld().GetRandom().Seed(7);
        app->Step(frames);
    }
    void TearDown() override { app.reset(); }

    // At 40 frames a second, rounded to the nearest frame: 0.29 s is 11.6 frames and steps 12,
    // where plain truncation would step 11.
    void Seconds(double s) { app->Step(long(s * 40 + 0.5)); }
    engine::Node* Find(const std::string& path) { return app->GetScene().Find(path); }
    engine::Node& Node(const std::string& path) {
        engine::Node* n = Find(path);
        if (!n) throw std::runtime_error("no node " + path);
        return *n;
    }
    bool Shown(const std::string& path) {
        engine::Node* n = Find(path);
        return n && n->ActiveInHierarchy();
    }
    void Tap(engine::Node& n) { app->Tap(engine::ui::RectTransform::Of(n)->CanvasRect().Center()); }
    void Tap(const std::string& path) { Tap(Node(path)); }
    // A node without a Text gives "", the same as an empty text; a missing node throws.
    std::string TextOf(const std::string& path) {
        auto* t = Node(path).GetComponent<engine::ui::Text>();
        return t ? t->text : "";
    }

    static constexpr const char* Panel = "Canvas/Pages/Game/Hud/InstrumentPanel";
    // The list's buttons in their order on screen.
    std::vector<navaz::DisplayButtonItem*> Items() {
        std::vector<navaz::DisplayButtonItem*> out;
        engine::Node& list = navaz::OrgMenuManager::instance->displayCotainer->GetNode();
        for (int i = 0; i < list.ChildCount(); ++i) {
            engine::Node* c = list.GetChild(i);
            // Hidden and destroyed children can still hang under the list, so they are passed
            // over. The pointers gathered here are not owned; ask again after steps that may
            // rebuild the list.
            if (!c->ActiveSelf() || c->IsDestroyed()) continue;
            if (auto* b = c->GetComponent<navaz::DisplayButtonItem>()) out.push_back(b);
        }
        return out;
    }
    std::vector<std::string> ItemKeys() {
        std::vector<std::string> keys;
        for (auto* b : Items())
            keys.push_back(b->item->key);
        return keys;
    }
    navaz::DisplayButtonItem* Item(const std::string& key) {
        for (auto* b : Items())
            if (b->item->key == key) return b;
        return nullptr;
    }
};
