/*
 * Answers unlock questions from a cache filled by the first read of the save store.
 */
#include "persistence/DataTypeBase.h"

#include "persistence/GameManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"

#include <algorithm>

namespace navaz {

std::string DataTypeBase::GetKey() const {
    return std::string(ClassName()) + "_" + key;
}

int DataTypeBase::UnlockXp() const {
    // A price of 250 gives 22; a price of 10 divides to 0 and is raised to 1.
    return xp == -1 ? std::max(1, priceStars / 11) : xp;
}

bool DataTypeBase::IsUnlock() {
    if (_isLoad) return isUnlockBuffer;
    _isLoad = true;
    isUnlockBuffer = defaultUnlock || SaveSystem::GetInt(SaveKeys::IsUnlock(ClassName(), key), 0) == 1;
    return isUnlockBuffer;
}

void DataTypeBase::UnLock() {
    newUnlock = true;
    GameManager::EarnXp(UnlockXp());
    isUnlockBuffer = true;
    // With the cache marked as loaded, IsUnlock answers without another read.
    _isLoad = true;
    SaveSystem::SetInt(SaveKeys::IsUnlock(ClassName(), key), 1);
    SaveSystem::Save();
}

bool DataTypeBase::IsEnoughLevel() const {
    return GameManager::level() >= requiredLevel;
}

} // namespace navaz
