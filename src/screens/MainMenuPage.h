#pragma once
// The hub ("MainMenu" page): unlocks its buttons after the first tutorial step, shows the
// free-coin badge, hands out the daily gift once per calendar day, asks now and then for a store
// rating, and turns the back key into an exit question. Main thread only.
#include <functional>

#include "engine/Component.h"
#include "screens/Page.h"

namespace engine {
class Node;
namespace ui {
class Button;
}
} // namespace engine

namespace navaz {

class OnlineTimer;
class UIBadge;

class MainMenuPage : public engine::Component, public IOnOpendPage {
  public:
    OnlineTimer* dailyOnlineTimer = nullptr;
    OnlineTimer* freeCoinTimer = nullptr;
    engine::Node* page = nullptr;
    engine::Node* tutorial_first = nullptr;
    engine::Node* freeCoinRoot = nullptr;
    UIBadge* freeCoinBadge = nullptr;
    engine::ui::Button* onlineBtn = nullptr;
    engine::ui::Button* storyModeBtn = nullptr;
    bool flag = false;

    void OnOpendPage() override;
    void UpdateFreeCoinBadget();
    void Update() override;

    // The number the badge shows, 0 to 3.
    int FreeCoinCount() const;

  private:
    void RatingRequest();
};

} // namespace navaz
