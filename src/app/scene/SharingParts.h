#pragma once
// Pieces of the song pages that only the scene needs: the rating window's face, the online
// page's live decoration (the chosen list's button, the next-page control, the empty-list hint)
// and the avatar strip's layout. Main thread only.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/Graphic.h"

namespace engine {
class Animator;
class Node;
namespace ui {
class Button;
class Image;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

class OnlinePage;

// A round face whose mouth and brows follow the animator's float "p1": 0 frowns, 1 smiles.
class EmojiFace : public engine::ui::Graphic {
  public:
    engine::Animator* animator = nullptr;
    void Paint(engine::ui::PaintContext& context) override;
    std::optional<engine::Rect> PaintBounds() const override;
};

class OnlinePageLook : public engine::Component {
  public:
    struct Category {
        std::string type;
        engine::ui::Image* face = nullptr;
        engine::ui::Text* label = nullptr;
        engine::ui::Text* icon = nullptr;
    };
    OnlinePage* page = nullptr;
    std::vector<Category> categories;
    engine::Node* nextPage = nullptr;
    engine::Node* emptyHint = nullptr;

    void LateUpdate() override;

  private:
    std::string shownType = "-";
};

// Lays the avatar slots out from the left, one after another, and sizes the strip to them.
class SlotStrip : public engine::Component {
  public:
    float slotWidth = 150;
    float spacing = 16;
    void LateUpdate() override;

  private:
    std::vector<engine::Node*> shown, laidOut;
};

} // namespace navaz
