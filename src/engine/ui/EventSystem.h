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

namespace engine::ui {

class Graphic;

class EventSystem : public Component {
public:
    float dragThreshold = 10;  // canvas pixels

    // The topmost graphic that catches the pointer at a canvas point, or null.
    Graphic* Raycast(Vector2 canvasPoint);
    bool IsPointerOverUi(int fingerId);
    // Node holding the keyboard focus (an input field), or null.
    Node* Selected() const { return selected; }
    void SetSelected(Node* node);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    struct Finger {
        int id = 0;
        PointerEventData data;
        Node* press = nullptr;  // received OnPointerDown
        Node* click = nullptr;  // will receive OnPointerClick
        Node* drag = nullptr;   // drag handler candidate
        bool dragging = false;
    };
    void Began(const Touch& t);
    void Moved(Finger& f, const Touch& t);
    void Ended(Finger& f, const Touch& t, bool canceled);
    Finger* FindFinger(int id);
    bool Alive(Node* node);

    std::vector<Finger> fingers;
    Node* selected = nullptr;
};

}  // namespace engine::ui
