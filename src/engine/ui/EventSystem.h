#pragma once
// Routes the frame's touches to the UI: each finger's press goes to the topmost element
// under it (the last painted), then to the nearest handler on that element or its
// ancestors. A press that moves beyond dragThreshold becomes a drag of the nearest drag
// handler (a scroll view), and the press is then no longer a click. Installs the
// "is this finger over the UI" answer into the input while enabled.
// One per scene, placed first so its Update runs before the components that ask.
// Main thread only.

#include <vector>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiTree.h"

namespace engine::ui {

class Graphic;

class EventSystem : public Component {
  public:
    float dragThreshold = 10; // canvas pixels

    // The topmost graphic that catches the pointer at a canvas point, or null.
    Graphic* Raycast(Vector2 canvasPoint);
    bool IsPointerOverUi(int fingerId);
    // Node holding the keyboard focus (an input field), or null.
    Node* Selected() const { return selected; }
    void SetSelected(Node* node);
    // The mouse wheel turned over a canvas point: goes to the nearest scroll handler of the
    // topmost element there. False when nothing took it.
    bool Scroll(Vector2 canvasPoint, Vector2 delta);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    struct Finger {
        int id = 0;
        PointerEventData data;
        Node* press = nullptr; // received OnPointerDown
        Node* click = nullptr; // will receive OnPointerClick
        Node* drag = nullptr;  // drag handler candidate
        bool dragging = false;
    };
    void Began(const Touch& t);
    void Moved(Finger& f, const Touch& t);
    void Ended(Finger& f, const Touch& t, bool canceled);
    Finger* FindFinger(int id);
    bool Alive(Node* node);

    const std::vector<UiItem>& Items();

    std::vector<Finger> fingers;
    Node* selected = nullptr;
    // The flattened UI, kept for the rest of a frame once built: several fingers and the
    // keyboard's "over the UI" questions share it. Touch handling (which may open a page)
    // drops it, and nodes are only freed at the frame's end, so it never points at freed nodes.
    std::vector<UiItem> items;
    int64_t itemsFrame = -1;
};

} // namespace engine::ui
