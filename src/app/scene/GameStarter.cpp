#include "app/scene/GameStarter.h"

#include "engine/Node.h"
#include "engine/ui/Button.h"
#include "screens/MenuManager.h"

namespace navaz {

void GameStarter::Start() {
    if (!startPage.empty()) StartRoutine(OpenWhenMenuIsUp());
    if (!pages) return;
    if (engine::Node* start = pages->Find("EnterPage/StartButton"))
        if (auto* button = start->GetComponent<engine::ui::Button>())
            button->onClick.AddListener([] { MenuManager::StaticOpenPage("MainMenu"); });
}

engine::Routine GameStarter::OpenWhenMenuIsUp() {
    co_await engine::NextFrame{};
    // The instrument screen is reached the way the menu's play tile reaches it, with its panel.
    if (startPage == "Game" && MenuManager::p)
        MenuManager::p->GoToOffline();
    else
        MenuManager::StaticOpenPage(startPage);
}

} // namespace navaz
