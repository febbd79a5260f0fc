#pragma once
// The pieces every window and page of the app is made of, so they look like one app: the
// window shell (dim, card, scale-and-fade motion), labels, the emblem over a card and the action
// buttons. Main thread only.
#include <functional>
#include <string>

#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "screens/Palette.h"

namespace navaz::kit {

using engine::Node;
using engine::Vector2;
using namespace engine::ui;
namespace pal = palette;

inline std::string Shape(const std::string& raw) {
    return UiContext::Shape(raw);
}

inline engine::AnimatorPose PoseOf(float alpha, float scale = 1, Vector2 offset = {}) {
    return engine::AnimatorPose{alpha, {scale, scale, 1}, {offset.x, offset.y, 0}};
}

// Windows scale up from 0.92 while fading in (0.2 s) and back while fading out (0.15 s). "Show"
// is the default state, so each activation starts it from the beginning.
inline void AddWindowMotion(Node& window) {
    auto& a = window.AddComponent<engine::Animator>();
    a.useUnscaledTime = true;
    a.AddState("Show", 0.2f, PoseOf(1, 1)).from = PoseOf(0, 0.92f);
    a.AddState("Hide", 0.15f, PoseOf(0, 0.92f));
}

// A window: full-screen backdrop that swallows touches, and a centred card.
template <class W> W& MakeWindow(Node& root, const std::string& name, Vector2 cardSize, Node*& card) {
    Node& node = CreateUiNode(root.GetScene(), name, &root);
    RectOf(node).Stretch();
    node.AddComponent<CanvasGroup>();
    Image& backdrop = CreateImage(node, "Backdrop", pal::WindowDim);
    RectOf(backdrop.GetNode()).Stretch();
    Image& panel = CreateImage(node, "Card", pal::Panel, 24);
    panel.shadowSpread = 18;
    RectOf(panel.GetNode()).Place({0.5f, 0.5f}, cardSize);
    card = &panel.GetNode();
    AddWindowMotion(node);
    W& w = node.AddComponent<W>();
    w.backdrop = &backdrop;
    return w;
}

inline Text& Label(Node& parent, const std::string& name, const std::string& raw, float size,
                   engine::Color color, TextAnchor align, Vector2 anchorMin, Vector2 anchorMax,
                   Vector2 insetsLB = {24, 0}, Vector2 insetsRT = {24, 0}) {
    Text& t = CreateText(parent, name, Shape(raw), size, color);
    RectTransform& r = RectOf(t.GetNode());
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.Stretch(insetsLB.x, insetsLB.y, insetsRT.x, insetsRT.y);
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    t.alignment = align;
    return t;
}

// A saffron disc over the card's top edge carrying one sign: what kind of window this is.
inline void Emblem(Node& card, const std::string& sign) {
    Image& disc = CreateImage(card, "Emblem", pal::Saffron, 32);
    disc.shadowSpread = 8;
    disc.raycastTarget = false;
    RectOf(disc.GetNode()).Place({0.5f, 1}, {64, 64}, {0, 0}, {0.5f, 0.5f});
    Text& t = CreateText(disc.GetNode(), "Sign", Shape(sign), 34, pal::TextOnLight);
    t.alignment = TextAnchor::MiddleCenter;
}

enum class Look { Primary, Secondary, Danger };

inline Button& ActionButton(Node& card, const std::string& name, const std::string& raw, Look look,
                            Vector2 offset, Vector2 size, std::function<void()> onClick) {
    const engine::Color bg = look == Look::Primary  ? pal::Saffron
                             : look == Look::Danger ? pal::Pomegranate
                                                    : pal::Turquoise;
    const engine::Color fg = look == Look::Primary ? pal::TextOnLight : pal::Ivory;
    Button& b = CreateButton(card, name, Shape(raw), bg, fg, pal::ButtonSize, size.y / 2);
    if (look == Look::Secondary) static_cast<Image*>(b.targetGraphic)->outline = 2;
    RectOf(b.GetNode()).Place({0.5f, 0}, size, offset, {0.5f, 0});
    b.onClick.AddListener(std::move(onClick));
    return b;
}

// Primary on the right (read first in Persian), secondary on the left.
constexpr Vector2 ButtonSizeOf{200, 56};
constexpr Vector2 RightButton{120, 28}, LeftButton{-120, 28}, CenterButton{0, 28};

} // namespace navaz::kit
