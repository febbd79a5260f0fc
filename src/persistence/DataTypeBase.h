#pragma once

#include <string>

namespace navaz {

// Base record of every catalogue item. Authored fields come from assets/catalogue.json;
// the unlock state is the only thing saved, one save key per item.
//
// Main thread only.
class DataTypeBase {
  public:
    virtual ~DataTypeBase() = default;

    // Authored.
    std::string uIName;
    std::string key;
    int priceStars = 0;
    int xp = -1; // -1: derived from the price
    int requiredLevel = 0;
    bool defaultUnlock = false;

    // Run-time caches; false at every launch.
    bool isUnlockBuffer = false;
    bool _isLoad = false;

    float masterVolume = 1.f;
    bool newUnlock = false; // unlocked during this run

    // Sprite asset names (relative to assets/), shown unlocked / locked.
    std::string imgIcon;
    std::string imgIconDeActive;

    // The exact class name; it is part of the saved unlock key, so it never changes.
    virtual const char* ClassName() const = 0;

    // Class name + "_" + key, e.g. "OrgProfile_piano".
    std::string GetKey() const;
    bool IsUnlock();
    // Unlocks for good and grants the XP; spends nothing and checks no level.
    void UnLock();
    bool IsEnoughLevel() const;
    // The XP UnLock grants: xp, or max(1, priceStars / 11) when xp is -1.
    int UnlockXp() const;
};

} // namespace navaz
