#pragma once
// Asks the player to update from the store this build came from.
#include <string>

#include "screens/Window.h"

namespace engine::ui {
class Text;
}

namespace navaz {

class UpdateWindow : public Window {
  public:
    static inline UpdateWindow* instance = nullptr;

    engine::ui::Text* descText = nullptr;
    std::string cafebazzarLink;
    std::string myketLink;
    std::string iranappsLink;

    void OnCreate() override;
    void OnDestroy() override;

    static void showDialog(const std::string& text);
    void UpdateAct();
    // The store link of this build's market; empty for stores without one.
    std::string LinkOfMarket() const;
};

} // namespace navaz
