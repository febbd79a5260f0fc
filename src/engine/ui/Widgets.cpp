/*
 * Assembles the standard controls out of nodes, images and texts, and hands the control component
 * pointers to the parts it drives. Most controls put their background Image and their main
 * component on the same node, with the moving or decorative parts as children. Child order
 * matters, because later siblings are painted over earlier ones. The components hold plain
 * pointers to these parts, so removing a child by hand means clearing the matching pointer too.
 */
#include "engine/ui/Widgets.h"

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace engine::ui {

// Adds the RectTransform when the node has none, so the call can change the node.
RectTransform& RectOf(Node& node) {
    if (RectTransform* rt = node.GetComponent<RectTransform>()) return *rt;
    return node.AddComponent<RectTransform>();
}

Node& CreateUiNode(Scene& scene, std::string name, Node* parent) {
    Node& n = scene.CreateNode(std::move(name), parent);
    n.AddComponent<RectTransform>();
    return n;
}

// The canvas node sits at the scene root and is stretched.
Canvas& CreateCanvas(Scene& scene, std::string name, int sortingOrder) {
    Node& n = CreateUiNode(scene, std::move(name), nullptr);
    RectOf(n).Stretch();
    Canvas& c = n.AddComponent<Canvas>();
    c.sortingOrder = sortingOrder;
    return c;
}

EventSystem& CreateEventSystem(Scene& scene) {
    Node& n = scene.CreateNode("EventSystem");
    return n.AddComponent<EventSystem>();
}

Image& CreateImage(Node& parent, std::string name, Color color, float cornerRadius) {
    Node& n = CreateUiNode(parent.GetScene(), std::move(name), &parent);
    Image& img = n.AddComponent<Image>();
    img.color = color;
    img.cornerRadius = cornerRadius;
    return img;
}

// The text's rectangle is stretched over the parent, so its alignment places it within the
// parent's area. Text turns raycastTarget off itself, which lets presses reach a control
// underneath.
Text& CreateText(Node& parent, std::string name, std::string displayText, float fontSize, Color color) {
    Node& n = CreateUiNode(parent.GetScene(), std::move(name), &parent);
    RectOf(n).Stretch();
    Text& t = n.AddComponent<Text>();
    t.text = std::move(displayText);
    t.fontSize = fontSize;
    t.color = color;
    return t;
}

Button& CreateButton(Node& parent, std::string name, std::string label, Color background, Color labelColor,
                     float fontSize, float cornerRadius) {
    Image& img = CreateImage(parent, std::move(name), background, cornerRadius);
    Node& n = img.GetNode();
    Button& b = n.AddComponent<Button>();
    b.targetGraphic = &img;
    // An empty label makes no child at all, which leaves the button free for an icon; code that
    // looks up "Label" must expect it to be absent.
    if (!label.empty()) CreateText(n, "Label", std::move(label), fontSize, labelColor);
    return b;
}

Toggle& CreateToggle(Node& parent, std::string name, Color background, Color check) {
    Image& box = CreateImage(parent, std::move(name), background, 6);
    Node& n = box.GetNode();
    Toggle& t = n.AddComponent<Toggle>();
    t.targetGraphic = &box;
    Image& mark = CreateImage(n, "Checkmark", check, 4);
    RectOf(mark.GetNode()).Stretch(5, 5, 5, 5);
    // The mark covers most of the box, so it has to let clicks through to the box below.
    mark.raycastTarget = false;
    // From here on Toggle enables and disables this image to match its state.
    t.graphic = &mark;
    return t;
}

// The fill and the handle each get a stretched area node of their own, so the slider can position
// them relative to the track. The fill area is created first, which puts the handle on top of the
// fill.
Slider& CreateSlider(Node& parent, std::string name, Color track, Color fill, Color handle) {
    Image& bg = CreateImage(parent, std::move(name), track, 6);
    Node& n = bg.GetNode();
    Slider& s = n.AddComponent<Slider>();
    Node& fillArea = CreateUiNode(n.GetScene(), "FillArea", &n);
    RectOf(fillArea).Stretch();
    Image& f = CreateImage(fillArea, "Fill", fill, 6);
    // Only the track and the handle are left to take the pointer.
    f.raycastTarget = false;
    RectOf(f.GetNode()).Stretch();
    s.fillRect = &RectOf(f.GetNode());
    Node& handleArea = CreateUiNode(n.GetScene(), "HandleArea", &n);
    RectOf(handleArea).Stretch();
    Image& h = CreateImage(handleArea, "Handle", handle, 12);
    RectTransform& hr = RectOf(h.GetNode());
    hr.sizeDelta = {24, 8};
    s.handleRect = &hr;
    // The handle, not the track, is the graphic that stands for the slider's state.
    s.targetGraphic = &h;
    return s;
}

// Like the slider but without a fill: a handle inside a stretched sliding area. A vertical bar
// runs bottom to top, so its low end is at the bottom.
Scrollbar& CreateScrollbar(Node& parent, std::string name, Color track, Color handle, bool vertical) {
    Image& bg = CreateImage(parent, std::move(name), track, 4);
    Node& n = bg.GetNode();
    Scrollbar& sb = n.AddComponent<Scrollbar>();
    sb.direction = vertical ? SlideDirection::BottomToTop : SlideDirection::LeftToRight;
    Node& area = CreateUiNode(n.GetScene(), "SlidingArea", &n);
    RectOf(area).Stretch();
    Image& h = CreateImage(area, "Handle", handle, 4);
    RectTransform& hr = RectOf(h.GetNode());
    hr.sizeDelta = {0, 0};
    sb.handleRect = &hr;
    sb.targetGraphic = &h;
    return sb;
}

// Nests content inside a masked viewport inside the background. The mask needs no graphic of its
// own, since clipping uses the viewport's rectangle. The view scrolls along one axis only, and the
// content starts with no extent along it, so the caller has to size the content.
ScrollView& CreateScrollView(Node& parent, std::string name, bool vertical, Color background) {
    Image& bg = CreateImage(parent, std::move(name), background, 12);
    Node& n = bg.GetNode();
    ScrollView& sv = n.AddComponent<ScrollView>();
    Node& viewport = CreateUiNode(n.GetScene(), "Viewport", &n);
    RectOf(viewport).Stretch();
    viewport.AddComponent<Mask>();
    Node& content = CreateUiNode(n.GetScene(), "Content", &viewport);
    RectTransform& cr = RectOf(content);
    // Anchored along the top edge with the pivot there too, so added height extends downwards and
    // the first row stays in place.
    if (vertical) {
        cr.anchorMin = {0, 1};
        cr.anchorMax = {1, 1};
        cr.pivot = {0.5f, 1};
        cr.sizeDelta = {0, 0};
    } else {
        // The same idea turned sideways: fixed to the left edge at full height, growing to the
        // right.
        cr.anchorMin = {0, 0};
        cr.anchorMax = {0, 1};
        cr.pivot = {0, 0.5f};
        cr.sizeDelta = {0, 0};
    }
    sv.viewport = &RectOf(viewport);
    sv.content = &cr;
    sv.horizontal = !vertical;
    sv.vertical = vertical;
    return sv;
}

// Placeholder, text and caret share one masked area, in that order, so the caret is painted over
// the text. Both texts are right-aligned and unwrapped, which keeps the entry on a single line,
// and use the same size so that typed text appears where the placeholder was.
InputField& CreateInputField(Node& parent, std::string name, std::string placeholderText, float fontSize,
                             Color background, Color textColor) {
    Image& bg = CreateImage(parent, std::move(name), background, 10);
    Node& n = bg.GetNode();
    InputField& f = n.AddComponent<InputField>();
    f.targetGraphic = &bg;
    Node& area = CreateUiNode(n.GetScene(), "TextArea", &n);
    RectOf(area).Stretch(14, 4, 14, 4);
    area.AddComponent<Mask>(); // a line longer than the field slides under it
    Text& ph =
        CreateText(area, "Placeholder", std::move(placeholderText), fontSize, textColor.WithAlpha(0.45f));
    ph.alignment = TextAnchor::MiddleRight;
    ph.wrap = false;
    Text& t = CreateText(area, "Text", "", fontSize, textColor);
    t.alignment = TextAnchor::MiddleRight;
    t.wrap = false;
    Image& caret = CreateImage(area, "Caret", textColor, 0);
    caret.raycastTarget = false;
    // Hidden until the field enables it.
    caret.SetEnabled(false);
    f.textComponent = &t;
    f.placeholder = &ph;
    f.caret = &caret;
    return f;
}

} // namespace engine::ui
