#pragma once
// Base of every modal window. Windows are siblings under MenuManager's windowsRoot; the last
// sibling is the topmost, and only it answers the back key. A closing window stays active and on
// top until its "Hide" state ends and calls HideEvent. Every open window lowers the global volume.
// Main thread only.
#include <cstdint>

#include "engine/Component.h"

namespace engine::ui {
class Image;
}

namespace navaz {

class Window : public engine::Component {
  public:
    // The back key closes the window.
    bool backWithButton = true;
    // Scene data: the full-screen dim under the card. Only the lowest open window dims, so a window
    // over another does not darken the screen a second time; the covered ones stay transparent but
    // still catch the touches.
    engine::ui::Image* backdrop = nullptr;

    // Subclasses that override call the base first: it hides the window.
    void OnCreate() override;
    void Update() override;

    virtual void OnClose() {}
    virtual void OnOpen() {}

    void Show();
    void Close();
    void HideEvent();
    void MoveToFrontSiblingIndex();

    bool IsClosing() const { return closing; }
    // Back to full volume unless another window is still open.
    void RestoreVolume();

  private:
    static void RefreshBackdrops(engine::Node* parent);

    bool closing = false;
    float backdropAlpha = -1; // the dim as the scene made it
};

} // namespace navaz
