#pragma once
// The level page: three pages of eight numbered levels side by side in a container that slides
// sideways (24 levels); each page carries the name of a chapter of the catalogue and the level
// it opens from. Level 1 is open, the others locked. Main thread only.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Prefab.h"

namespace engine {
class Node;
}

namespace navaz {

class ChapterData;

class UI_LevelSelect : public engine::Component {
  public:
    static constexpr int PageCount = 3;
    static constexpr int ButtonsPerPage = 8;
    static constexpr float PageWidth = 1104;

    // Templates: a page (with texts "Title" and "Subtitle" and a node "Grid") and a level
    // button (a UI_LevelButton).
    engine::Prefab samplePage;
    engine::Prefab sampleButton;
    engine::Node* container = nullptr;
    // Where the buttons stand in a page's grid: four a row, two rows.
    engine::Vector2 buttonSize{200, 150};
    engine::Vector2 buttonSpacing{40, 36};
    // The catalogue's challenge chapters, one a page as far as they go.
    std::vector<const ChapterData*> chapters;

    void Start() override;
};

} // namespace navaz
