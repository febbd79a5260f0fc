#include "screens/ExitQuestion.h"

#include "bridges/AdsBridge.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "screens/MenuManager.h"
#include "screens/YesNoWindow.h"

namespace navaz {

void ExitQuestion::Update() {
    if (!GetInput().BackKeyDown() || !MenuManager::IsCurrentPage(GetNode()) || MenuManager::IsOpenWindow() ||
        AdsBridge::IsShowingVideo())
        return;
    if (!MenuManager::ClaimBackKey(GetTime().frameCount)) return;
    engine::World* world = &GetWorld();
    YesNoWindow::showDialog(
        Text, [world] { world->RequestQuit(); }, {}, true);
}

} // namespace navaz
