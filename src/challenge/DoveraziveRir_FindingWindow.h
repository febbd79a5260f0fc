#pragma once
// The searching window of the challenge: a ring turns while the service looks for a song;
// once found ("Found" of its animator) it shows the song's title and its player, until the run
// opens. Its cancel button ends the search; the back key does nothing here, so that a search
// is never half left. Main thread only.
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/Window.h"

namespace engine {
class Node;
namespace ui {
class Button;
class Image;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

class UISearchingLifeCount;

class DoveraziveRir_FindingWindow : public Window {
  public:
    // The author's picture: a disc with the first letter of the name on it.
    engine::Node* UI_Avatar = nullptr;
    engine::ui::Text* avatarLetter = nullptr;
    engine::ui::Image* avatarDisc = nullptr;
    engine::ui::Text* nickname = nullptr;
    engine::ui::Text* musicTitle = nullptr;
    engine::ui::Button* cancelButton = nullptr;
    // The dots of the ring a bright dot runs round while searching.
    std::vector<engine::ui::Image*> spinnerDots;
    UISearchingLifeCount* lifeCount = nullptr;

    void OnCreate() override;
    void OnOpen() override;
    void Update() override;

    // Fills the window with the service's clip object.
    void SetData(const nlohmann::json& song);

  private:
    float turn = 0;
};

} // namespace navaz
