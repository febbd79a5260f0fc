#pragma once
// The play-along challenge in the "App" scene: its run manager, the searching window, the
// heads-up display and result over the player page, the lives panel on the main menu, the level
// page, the timing calibration window and its row in the settings. Main thread only.

#include <string>
#include <utility>
#include <vector>

#include "app/AppContext.h"
#include "engine/Component.h"

namespace engine {
class Animator;
class Node;
namespace ui {
class Button;
class CanvasGroup;
} // namespace ui
} // namespace engine

namespace navaz {

void BuildChallenge(AppContext& context);

// Shows each node exactly while an animator is in the state it goes with (the searching window's
// two faces, the count before the song and the result).
class StateShows : public engine::Component {
  public:
    engine::Animator* animator = nullptr;
    std::vector<std::pair<std::string, engine::Node*>> shows;

    void LateUpdate() override;
};

// Buttons inside another button that go out with it: while the leader is not interactable (the
// menu's first step not done) they fade with it and let touches through to it.
class FollowsInteractable : public engine::Component {
  public:
    engine::ui::Button* leader = nullptr;
    std::vector<engine::ui::CanvasGroup*> groups;

    void LateUpdate() override;
};

// The back key on a page that has nothing else to do with it: back to the main menu.
class BackToMenu : public engine::Component {
  public:
    void Update() override;
};

} // namespace navaz
