#pragma once
// The page on which a saved song plays: the menu music stops, and the keyboard's alert shows
// unless the player is in training mode. Main thread only.
#include "engine/Component.h"
#include "screens/Page.h"

namespace navaz {

class GamePlayerPage : public engine::Component, public IOnOpendPage {
  public:
    void OnOpendPage() override;
};

} // namespace navaz
