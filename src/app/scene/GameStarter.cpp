#include "app/scene/GameStarter.h"

#include "engine/Node.h"
#include "engine/ui/Button.h"
#include "screens/MenuManager.h"

namespace navaz {

void GameStarter::Start() {
    if (devMode) StartRoutine(OpenWhenMenuIsUp());
    if (!pages || pages->Find("MainMenu")) return;
    if (engine::Node* start = pages->Find("EnterPage/StartButton"))
        if (auto* button = start->GetComponent<engine::ui::Button>())
            button->onClick.AddListener([] { MenuManager::StaticOpenPage("Game"); });
}

engine::Routine GameStarter::OpenWhenMenuIsUp() {
    co_await engine::NextFrame{};
    MenuManager::StaticOpenPage("Game");
}

} // namespace navaz
