#pragma once
// A fresh save store in a temporary folder, a small catalogue, a wall clock under the test's
// control and a world whose frames last exactly 25 ms. Each world's scene gets its own
// services; nothing static is wired or reset by hand.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/ServiceRegistry.h"
#include "common/TempDir.h"
#include "engine/ManualClock.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "persistence/GameManager.h"
#include "persistence/SaveSystem.h"
#include "persistence/ValueResources.h"
#include "platform/clock/WallClock.h"
#include "platform/notify/NotificationScheduler.h"

struct ProgressionFixture : ::testing::Test {
    TempDir dir;
    platform::ManualWallClock clock{1735000000, 12600};
    navaz::ValueResources catalogue;
    // Handed to every world's scene when set.
    platform::NotificationScheduler* scheduler = nullptr;
    std::unique_ptr<engine::World> world;
    std::vector<std::string> effects;

    void SetUp() override {
        catalogue.defaultCoins = 100;
        catalogue.levelToMaxXp.keys = {{1, 10}, {2, 20}, {10, 100}};
        catalogue.defaultAvatar = std::make_shared<navaz::AvatarData>();
        catalogue.defaultAvatar->key = "avatar_tar";
        catalogue.dailyGift_notif_title = "هدیه روزانه";
        catalogue.dailyGift_notif_desc = "هدیه امروز شما آماده است";
        NewWorld();
    }

    void TearDown() override { world.reset(); }

    // A new run of the app: a new process reads the store again from its file.
    void NewWorld(bool withGameManager = true) {
        world.reset();
        navaz::SaveSystem::Reset();
        world = std::make_unique<engine::World>();
        world->SetClock(std::make_unique<engine::ManualClock>(0.025));
        base::ServiceRegistry& services = Services();
        services.Provide<platform::WallClock>(clock);
        if (scheduler) services.Provide<platform::NotificationScheduler>(*scheduler);
        services.Emplace<navaz::SaveSystem::Wiring>().dataFolder = dir.path;
        services.Emplace<navaz::GameManager::Wiring>().appVersion = "1.2.0";
        services.Publish(navaz::ValueResources::instance, catalogue);
        auto record = [this](const char* what) {
            return [this, what](int v) { effects.push_back(std::string(what) + " " + std::to_string(v)); };
        };
        navaz::GameManager::Seams& seams = Seams();
        seams.showCoinEffect = record("coins");
        seams.showXpEffect = record("xp");
        seams.showLevelupPanel = record("levelup");
        if (withGameManager) world->GetScene().CreateNode("GameManager").AddComponent<navaz::GameManager>();
    }

    base::ServiceRegistry& Services() { return world->GetScene().Services(); }
    navaz::GameManager::Seams& Seams() { return Services().Get<navaz::GameManager::Seams>(); }
    navaz::GameManager::Wiring& Wiring() { return Services().Get<navaz::GameManager::Wiring>(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            world->Step();
    }
};
