#pragma once
// Base of every modal window. Windows are siblings under MenuManager's windowsRoot; the last
// sibling is the topmost, and only it answers the back key. A closing window stays active and on
// top until its "Hide" state ends and calls HideEvent. Every open window lowers the global volume.
// Main thread only.
#include <cstdint>

#include "engine/Component.h"

namespace navaz {

class Window : public engine::Component {
  public:
    // The back key closes the window.
    bool backWithButton = true;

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
    bool closing = false;
    // The frame in which the back key closed this window.
    int64_t backFrame = -1;
};

} // namespace navaz
