/*
 * Turns the frame's touches into calls on the handler interfaces that UI components implement.
 * Update hands each touch to Began, Moved or Ended by its phase; Began stores a Finger holding the
 * nodes found for press, click and drag, and the later phases work from those nodes instead of
 * searching again. Raycast finds the element under a point from the list Items keeps for the
 * frame, and Send delivers an event to one node's handlers. Since stored nodes may vanish between
 * frames, Alive is asked before they are used again.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTree.h"

namespace engine::ui {
namespace {

// The nearest enabled handler of I on `from` or an ancestor, and its node.
template <class I> I* FindHandler(Node* from, Node** owner = nullptr) {
    for (Node* n = from; n; n = n->Parent()) {
        for (int i = 0; i < n->ComponentCount(); ++i) {
            Component* c = n->GetComponentAt(i);
            if (!c || !c->IsActiveAndEnabled()) continue;
            // The handler interfaces do not derive from Component, so this casts sideways through
            // the component's real type.
            if (I* h = dynamic_cast<I*>(c)) {
                if (owner) *owner = n;
                return h;
            }
        }
    }
    return nullptr;
}

// Every enabled handler of I on one node (a button may have several).
template <class I, class F> void Send(Node* node, F&& f) {
    if (!node || !node->ActiveInHierarchy()) return;
    // Collected before the first call, because a handler may add or remove components and upset a
    // loop over the live node.
    std::vector<I*> handlers;
    for (int i = 0; i < node->ComponentCount(); ++i) {
        Component* c = node->GetComponentAt(i);
        if (c && c->IsActiveAndEnabled())
            if (I* h = dynamic_cast<I*>(c)) handlers.push_back(h);
    }
    for (I* h : handlers)
        f(*h);
}

template <class I> Node* HandlerNode(Node* from) {
    Node* owner = nullptr;
    FindHandler<I>(from, &owner);
    return owner;
}

// Compares addresses only and never reads through target, so it may be given a pointer to a node
// that no longer exists.
bool Contains(const Node& root, const Node* target) {
    if (&root == target) return true;
    for (int i = 0; i < root.ChildCount(); ++i)
        if (Contains(*root.GetChild(i), target)) return true;
    return false;
}

} // namespace

// The returned reference holds until the next rebuild. Setting itemsFrame to -1 forces that
// rebuild within the same frame.
const std::vector<UiItem>& EventSystem::Items() {
    const int64_t frame = GetTime().frameCount;
    if (frame != itemsFrame) {
        items = CollectUi(GetScene());
        itemsFrame = frame;
    }
    return items;
}

Graphic* EventSystem::Raycast(Vector2 p) {
    const std::vector<UiItem>& items = Items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->blocksRaycasts || !it->graphic->raycastTarget) continue;
        if (it->clipped && !it->clip.Contains(p)) continue;
        // The first hit ends the search even if nothing there handles the event, so a plain panel
        // with raycastTarget set shields the buttons behind it.
        if (it->graphic->HitTest(p)) return it->graphic;
    }
    return nullptr;
}

// Also false for a finger that is not among this frame's touches.
bool EventSystem::IsPointerOverUi(int fingerId) {
    for (const Touch& t : GetInput().Touches())
        if (t.fingerId == fingerId) return Raycast(t.position) != nullptr;
    return false;
}

void EventSystem::OnEnable() {
    GetInput().SetPointerOverUiQuery([this](int fingerId) { return IsPointerOverUi(fingerId); });
}

void EventSystem::OnDisable() {
    // The installed query captures this, so it must not stay in the input once the component is
    // disabled.
    GetInput().SetPointerOverUiQuery(nullptr);
    fingers.clear();
    selected = nullptr;
}

// Nodes are only removed at the frame's safe point, but a finger held across frames may
// outlive the node it pressed; such references are dropped, never followed.
bool EventSystem::Alive(Node* node) {
    // The tree search has to come first: only a node found under the root may be asked
    // IsDestroyed.
    return node && Contains(GetScene().Root(), node) && !node->IsDestroyed();
}

EventSystem::Finger* EventSystem::FindFinger(int id) {
    for (Finger& f : fingers)
        if (f.id == id) return &f;
    return nullptr;
}

void EventSystem::SetSelected(Node* node) {
    if (node == selected) return;
    Node* old = selected;
    // Stored before the handlers run, so Selected() already gives the new node inside OnDeselect.
    selected = node;
    if (Alive(old)) Send<ISelectHandler>(old, [](ISelectHandler& h) { h.OnDeselect(); });
    if (Alive(node)) Send<ISelectHandler>(node, [](ISelectHandler& h) { h.OnSelect(); });
}

bool EventSystem::Scroll(Vector2 p, Vector2 delta) {
    Graphic* hit = Raycast(p);
    Node* target = hit ? HandlerNode<IScrollHandler>(&hit->GetNode()) : nullptr;
    if (!target) return false;
    PointerEventData data;
    // No touch stands behind a wheel event, so it carries -1 and no Finger is stored.
    data.fingerId = -1;
    data.position = data.pressPosition = p;
    data.scrollDelta = delta;
    Send<IScrollHandler>(target, [&](IScrollHandler& h) { h.OnScroll(data); });
    return true;
}

void EventSystem::Began(const Touch& t) {
    // A repeated Began for a held finger is ignored, which keeps ids unique in fingers, as
    // FindFinger expects.
    if (FindFinger(t.fingerId)) return;
    Finger f;
    f.id = t.fingerId;
    f.data.fingerId = t.fingerId;
    f.data.position = f.data.pressPosition = t.position;
    Graphic* hit = Raycast(t.position);
    Node* hitNode = hit ? &hit->GetNode() : nullptr;
    // Focus follows the press: pressing anywhere else ends an edit.
    SetSelected(hitNode ? HandlerNode<ISelectHandler>(hitNode) : nullptr);
    if (hitNode) {
        // The three searches may end on different nodes: for a button in a scroll view, press and
        // click are the button and drag is the view.
        f.press = HandlerNode<IPointerDownHandler>(hitNode);
        f.click = HandlerNode<IPointerClickHandler>(hitNode);
        f.drag = HandlerNode<IDragHandler>(hitNode);
        Send<IPointerDownHandler>(f.press, [&](IPointerDownHandler& h) { h.OnPointerDown(f.data); });
    }
    // Stored after OnPointerDown, so whatever a handler changed in the event data is kept for the
    // later events.
    fingers.push_back(f);
}

void EventSystem::Moved(Finger& f, const Touch& t) {
    f.data.delta = t.position - f.data.position;
    f.data.position = t.position;
    if (!Alive(f.drag)) f.drag = nullptr;
    // Measured from the press, not from the last position: with a threshold of 10, two moves of 6
    // in one direction give 6, then 12, and the second starts the drag. Once set, dragging stays
    // on even if the finger comes back.
    if (!f.dragging && f.drag && Vector2::Distance(t.position, f.data.pressPosition) >= dragThreshold) {
        f.dragging = f.data.dragging = true;
        // The press becomes a drag: a button under a scrolling list must not click.
        if (f.press != f.drag && Alive(f.press)) {
            Send<IPointerUpHandler>(f.press, [&](IPointerUpHandler& h) { h.OnPointerUp(f.data); });
            // Cleared so that Ended does not send a second OnPointerUp.
            f.press = nullptr;
        }
        // A node that handles both clicks and drags keeps its click, even after being dragged.
        if (f.click != f.drag) {
            f.data.eligibleForClick = false;
            f.click = nullptr;
        }
        Send<IBeginDragHandler>(f.drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(f.data); });
    }
    // Runs in the same call as OnBeginDrag, with the delta of the last step only (6 in the example
    // above, not 12). A stationary finger has no delta and sends nothing.
    if (f.dragging && f.drag && f.data.delta != Vector2{})
        Send<IDragHandler>(f.drag, [&](IDragHandler& h) { h.OnDrag(f.data); });
}

// The order is pointer up, click, end of drag. A canceled touch skips only the click.
void EventSystem::Ended(Finger& f, const Touch& t, bool canceled) {
    f.data.delta = t.position - f.data.position;
    f.data.position = t.position;
    if (Alive(f.press))
        Send<IPointerUpHandler>(f.press, [&](IPointerUpHandler& h) { h.OnPointerUp(f.data); });
    if (!canceled && f.data.eligibleForClick && Alive(f.click)) {
        // A click needs the finger to lift over the element it pressed.
        Graphic* hit = Raycast(t.position);
        // Compares handler nodes, not graphics, so pressing a button's label and lifting over its
        // background still clicks.
        if (hit && HandlerNode<IPointerClickHandler>(&hit->GetNode()) == f.click)
            Send<IPointerClickHandler>(f.click, [&](IPointerClickHandler& h) { h.OnPointerClick(f.data); });
    }
    if (f.dragging && Alive(f.drag))
        Send<IEndDragHandler>(f.drag, [&](IEndDragHandler& h) { h.OnEndDrag(f.data); });
}

void EventSystem::Update() {
    // A copy, so the loop does not depend on what handlers do to the input.
    const std::vector<Touch> touches = GetInput().Touches();
    for (const Touch& t : touches) {
        // A handler may have changed the tree: the next hit test looks again.
        itemsFrame = -1;
        switch (t.phase) {
        case TouchPhase::Began:
            Began(t);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            if (Finger* f = FindFinger(t.fingerId)) Moved(*f, t);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (Finger* f = FindFinger(t.fingerId)) {
                // The record leaves fingers before any handler runs, so Ended needs its own copy.
                Finger copy = *f;
                std::erase_if(fingers, [&](const Finger& x) { return x.id == t.fingerId; });
                Ended(copy, t, t.phase == TouchPhase::Canceled);
            }
            break;
        }
    }
    // The last touch's handlers may have changed the tree too, so later queries in this frame
    // rebuild the list.
    itemsFrame = -1;
    // Fingers the input no longer reports (released while the app was paused) are let go.
    std::erase_if(fingers, [&](const Finger& f) {
        return std::none_of(touches.begin(), touches.end(),
                            [&](const Touch& t) { return t.fingerId == f.id; });
    });
}

} // namespace engine::ui
