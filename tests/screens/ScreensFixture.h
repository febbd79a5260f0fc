/*
 * Gives each case a fresh scene under manual time. Build registers the services before it creates
 * the canvas, the two pages and the screens, and the menu collects the pages last, once they
 * exist. Cases then advance the world with Frames, Seconds or Back and look nodes up by path.
 */
#pragma once
// The screens' part of the scene on a world with 25 ms frames, two plain pages, a fresh save
// store and the global volume recorded as the audio engine would receive it; the scene gets its
// own services, nothing static is wired or reset by hand.
#include <gtest/gtest.h>

#include <memory>

#include "base/ServiceRegistry.h"
#include "common/TempDir.h"
#include "engine/Input.h"
#include "engine/ManualClock.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "persistence/GameManager.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "screens/MenuManager.h"
#include "screens/ScreensScene.h"

struct ScreensFixture : ::testing::Test {
    TempDir dir;
    navaz::ValueResources catalogue;
    std::unique_ptr<engine::World> world;
    navaz::ScreensScene screens;
    std::vector<float> volumes;

    void SetUp() override {
        catalogue.levelToMaxXp.keys = {{1, 10}, {10, 100}};
        Build();
    }

    // The volume callback pushes into volumes, a member destroyed before world, so the world is
    // ended here while that list still exists.
    void TearDown() override { world.reset(); }

    void Build() {
        // Without this line make_unique would construct the new world while the old one still
        // lived.
        world.reset();
        world = std::make_unique<engine::World>();
        world->SetClock(std::make_unique<engine::ManualClock>(0.025));
        engine::Scene& scene = world->GetScene();
        base::ServiceRegistry& services = scene.Services();
        services.Emplace<navaz::SaveSystem::Wiring>().dataFolder = dir.path;
        services.Emplace<navaz::GameManager::Wiring>().setGlobalVolume = [this](float v) {
            volumes.push_back(v);
        };
        services.Publish(navaz::ValueResources::instance, catalogue);
        auto& canvas = engine::ui::CreateCanvas(scene, "PagesCanvas", 0);
        for (const char* name : {"EnterPage", "MainMenu"}) {
            engine::Node& page = engine::ui::CreateUiNode(scene, name, &canvas.GetNode());
            engine::ui::RectOf(page).Stretch();
        }
        screens = navaz::BuildScreens(scene);
        navaz::CollectPages(scene, *screens.menu);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            world->Step();
    }
    // Rounds to the nearest frame: 0.2 s gives 0.2 / 0.025 + 0.5 = 8.5, cut to 8 steps.
    void Seconds(double s) { Frames(int(s / 0.025 + 0.5)); }
    void Back() {
        world->GetInput().KeyDown(engine::KeyCode::Escape);
        Frames(1);
        world->GetInput().KeyUp(engine::KeyCode::Escape);
    }
    // A wrong path throws with the path in its message, so callers need no null check.
    engine::Node& Node(const char* path) {
        engine::Node* n = world->GetScene().Find(path);
        if (!n) throw std::runtime_error(std::string("no node ") + path);
        return *n;
    }
};
