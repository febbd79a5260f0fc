#pragma once
// The window of free-coin offers (one FreeCoinSlot each). Main thread only.
#include "screens/Window.h"

namespace navaz {

class MainMenuPage;

class FreeCoinWindow : public Window {
  public:
    static inline FreeCoinWindow* instance = nullptr;

    MainMenuPage* mainMenuPage = nullptr;

    void OnCreate() override;
    void OnDestroy() override;
    void OnClose() override;

    static void showDialog();
};

} // namespace navaz
