#pragma once
// Asks for a store rating; the main menu decides when and what the answers do.
#include <functional>

#include "screens/Window.h"

namespace navaz {

class _5StarsWindow : public Window {
  public:
    static inline _5StarsWindow* instance = nullptr;

    std::function<void()> yesAction;
    std::function<void()> noAction;

    void OnCreate() override;
    void OnDestroy() override;

    static void showDialog(std::function<void()> yesAction, std::function<void()> noAction);
    void Yes();
    void No();
};

} // namespace navaz
