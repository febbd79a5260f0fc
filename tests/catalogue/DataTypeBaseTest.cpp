/*
 * Checks how records are unlocked: the key they are saved under, the XP they grant, and how the
 * stored flag, the record's cached answer and the player's level work together. The first tests
 * use bare records. The rest need a save store, which the fixture wires to a temporary folder and
 * loads before a record is asked; UnLock then writes to that store and feeds GameManager.
 */
#include "base/ServiceRegistry.h"
#include "common/TempDir.h"
#include "persistence/OrgProfile.h"
#include "persistence/PadData.h"
#include "persistence/RitmData.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"

#include <gtest/gtest.h>

namespace {

// Two records with the same key stay apart because the class name is part of the saved key.
TEST(DataTypeBase, UnlockKeyCarriesTheClassName) {
    navaz::OrgProfile p;
    navaz::RitmData r;
    p.key = r.key = "a";
    EXPECT_EQ(p.GetKey(), "OrgProfile_a");
    EXPECT_EQ(r.GetKey(), "RitmData_a");
}

// The derived rows agree with price / 11 rounded down and at least 1: 50 gives 4, 1100 gives 100,
// 5 and 0 give 1. Other xp values are granted as they stand, 0 included.
TEST(DataTypeBase, UnlockXpDerivesFromThePriceOnlyWhenXpIsMinusOne) {
    const struct {
        int xp, price, granted;
    } cases[] = {
        {-1, 50, 4}, {-1, 5, 1}, {-1, 0, 1}, {-1, 1100, 100}, {0, 500, 0}, {7, 500, 7},
    };
    for (auto c : cases) {
        navaz::RitmData r;
        r.xp = c.xp;
        r.priceStars = c.price;
        EXPECT_EQ(r.UnlockXp(), c.granted) << "xp " << c.xp << " price " << c.price;
    }
}

} // namespace

#include "persistence/GameManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"

#include <filesystem>

namespace {

// A fresh save store in a temporary folder, and no catalogue curve: every level needs 1 XP
// at least, so XP grants show up as level or XP changes.
class UnlockTest : public ::testing::Test {
  protected:
    // The wiring has to be registered with its folder before Load, which reads the store from
    // there.
    void SetUp() override {
        services.Emplace<navaz::SaveSystem::Wiring>().dataFolder = dir.path;
        navaz::SaveSystem::Load();
    }
    // Declared before services, so it is destroyed after them and the folder outlives the
    // registry.
    TempDir dir{"unlock"};
    base::ServiceRegistry services;
};

TEST_F(UnlockTest, UnlockIsSavedUnderTheClassKeyAndSurvivesARestart) {
    navaz::OrgProfile p;
    p.key = "a";
    navaz::RitmData sameKey;
    sameKey.key = "a";
    EXPECT_FALSE(p.IsUnlock());
    p.UnLock();
    EXPECT_TRUE(p.IsUnlock());
    EXPECT_TRUE(p.newUnlock);
    EXPECT_EQ(navaz::SaveSystem::GetInt(navaz::SaveKeys::IsUnlock("OrgProfile", "a"), 0), 1);
    EXPECT_FALSE(sameKey.IsUnlock());

    navaz::SaveSystem::Reset(); // a new launch reads the file
    // A new object is needed, since p would answer from its cache. newUnlock is false here: it
    // marks an unlock of this run and is not restored.
    navaz::OrgProfile again;
    again.key = "a";
    EXPECT_TRUE(again.IsUnlock());
    EXPECT_FALSE(again.newUnlock);
}

TEST_F(UnlockTest, DefaultUnlockNeedsAndWritesNoKey) {
    navaz::PadData pad;
    pad.key = "free";
    pad.defaultUnlock = true;
    EXPECT_TRUE(pad.IsUnlock());
    EXPECT_FALSE(navaz::SaveSystem::HasHey(navaz::SaveKeys::IsUnlock("PadData", "free")));
}

TEST_F(UnlockTest, CachedAnswerIgnoresLaterStoreChanges) {
    navaz::RitmData r;
    r.key = "r";
    // This first question fixes the answer at false; the direct write below goes past the record.
    EXPECT_FALSE(r.IsUnlock());
    navaz::SaveSystem::SetInt(navaz::SaveKeys::IsUnlock("RitmData", "r"), 1);
    EXPECT_FALSE(r.IsUnlock()); // only UnLock changes a record's answer within a run
}

TEST_F(UnlockTest, UnlockGrantsXpEveryTimeAndLevelGateIsInclusive) {
    navaz::RitmData r;
    r.key = "r";
    r.xp = 0;
    const int xp0 = navaz::GameManager::xp(), level0 = navaz::GameManager::level();
    r.UnLock();
    EXPECT_EQ(navaz::GameManager::xp(), xp0);
    EXPECT_EQ(navaz::GameManager::level(), level0);
    r.xp = -1;
    r.priceStars = 5; // grants 1, which with no curve completes a level
    // The record is already unlocked from above, yet both calls grant 1 XP, hence two levels.
    r.UnLock();
    r.UnLock();
    EXPECT_EQ(navaz::GameManager::level(), level0 + 2);

    for (int required : {0, 1}) {
        r.requiredLevel = required;
        EXPECT_TRUE(r.IsEnoughLevel()) << required;
    }
    // Built from the current level, so the check holds wherever the XP grants left it.
    r.requiredLevel = navaz::GameManager::level() + 1;
    EXPECT_FALSE(r.IsEnoughLevel());
}

} // namespace
