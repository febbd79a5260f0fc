#pragma once
// A fresh save store in a temporary folder, a small catalogue, a wall clock under the test's
// control and a world whose frames last exactly 25 ms.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/TempDir.h"
#include "engine/ManualClock.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "persistence/GameManager.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "platform/clock/WallClock.h"

struct ProgressionFixture : ::testing::Test {
    TempDir dir;
    platform::ManualWallClock clock{1735000000, 12600};
    navaz::ValueResources catalogue;
    std::unique_ptr<engine::World> world;
    std::vector<std::string> effects;

    void SetUp() override {
        navaz::SaveSystem::SetDataFolder(dir.path);
        navaz::SaveSystem::Reset();
        catalogue.defaultCoins = 100;
        catalogue.levelToMaxXp.keys = {{1, 10}, {2, 20}, {10, 100}};
        catalogue.defaultAvatar = std::make_shared<navaz::AvatarData>();
        catalogue.defaultAvatar->key = "avatar_tar";
        catalogue.dailyGift_notif_title = "هدیه روزانه";
        catalogue.dailyGift_notif_desc = "هدیه امروز شما آماده است";
        navaz::ValueResources::instance = &catalogue;
        navaz::GameManager::services = {};
        navaz::GameManager::services.clock = &clock;
        navaz::GameManager::services.appVersion = "1.2.0";
        navaz::GameManager::seams = {};
        auto record = [this](const char* what) {
            return [this, what](int v) { effects.push_back(std::string(what) + " " + std::to_string(v)); };
        };
        navaz::GameManager::seams.showCoinEffect = record("coins");
        navaz::GameManager::seams.showXpEffect = record("xp");
        navaz::GameManager::seams.showLevelupPanel = record("levelup");
        NewWorld();
    }

    void TearDown() override {
        world.reset();
        navaz::ValueResources::instance = nullptr;
        navaz::GameManager::seams = {};
        navaz::GameManager::services = {};
        navaz::SaveSystem::Reset();
    }

    // A new run of the app: the store is read again from its file.
    void NewWorld(bool withGameManager = true) {
        world.reset();
        navaz::SaveSystem::Reset();
        world = std::make_unique<engine::World>();
        world->SetClock(std::make_unique<engine::ManualClock>(0.025));
        if (withGameManager) world->GetScene().CreateNode("GameManager").AddComponent<navaz::GameManager>();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            world->Step();
    }
};
