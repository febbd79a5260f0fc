/*
 * Resets the static links of the bridges, the save system and the managers when the component is
 * destroyed.
 */
#include "app/scene/ProgressionWiring.h"

#include "bridges/AdsBridge.h"
#include "bridges/AnalyticsBridge.h"
#include "bridges/BrimoUtil.h"
#include "persistence/GameManager.h"
#include "persistence/LocalNotif.h"
#include "persistence/OnlineTimer.h"
#include "persistence/SaveSystem.h"
#include "screens/MenuManager.h"

namespace navaz {

void ProgressionWiring::OnDestroy() {
    SaveSystem::SetDeviceIdProvider({});
    SaveSystem::SetLogger({});
    LocalNotif::Connect(nullptr, nullptr);
    AnalyticsBridge::Connect(nullptr, nullptr);
    BrimoUtil::Connect(nullptr, nullptr);
    AdsBridge::network = nullptr;
    // The flag is static too, so left alone it would carry its value over into the next scene.
    AdsBridge::isInit = false;
    AdsBridge::_OnResult = nullptr;
    GameManager::services = {};
    GameManager::seams = {};
    MenuManager::seams = {};
}

} // namespace navaz
