#include "screens/ExitQuestion.h"

#include "bridges/AdsBridge.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "screens/MenuManager.h"
#include "screens/YesNoWindow.h"

namespace navaz {

void ExitQuestion::Update() {
    AskOnBack(*this);
}

void ExitQuestion::AskOnBack(const engine::Component& page) {
    if (!page.GetInput().BackKeyDown() || !MenuManager::IsCurrentPage(page.GetNode()) ||
        MenuManager::IsOpenWindow() || AdsBridge::IsShowingVideo())
        return;
    // One press, one thing: the window that opens now does not take the same press.
    if (!MenuManager::ClaimBackKey(page.GetTime().frameCount)) return;
    engine::World* world = &page.GetWorld();
    YesNoWindow::showDialog(
        Text, [world] { world->RequestQuit(); }, {}, true);
}

} // namespace navaz
