#pragma once
// Builders for the usual UI pieces, so scene code reads as layout rather than wiring.
// Each makes a node (with a RectTransform) under `parent` and returns the main component;
// the caller then places it with the RectTransform. Main thread only.

#include <string>
#include <string_view>

#include "engine/Math.h"
#include "engine/ui/RectTransform.h"

namespace engine {
class Node;
class Scene;
} // namespace engine

namespace engine::ui {

class Button;
class Canvas;
class EventSystem;
class Image;
class InputField;
class RectTransform;
class ScrollView;
class Scrollbar;
class Slider;
class Text;
class Toggle;

// A node with a RectTransform; a null parent puts it at the scene root.
Node& CreateUiNode(Scene& scene, std::string name, Node* parent);
Canvas& CreateCanvas(Scene& scene, std::string name, int sortingOrder = 0);
EventSystem& CreateEventSystem(Scene& scene);
Image& CreateImage(Node& parent, std::string name, Color color, float cornerRadius = 0);
// `displayText` is already shaped.
Text& CreateText(Node& parent, std::string name, std::string displayText, float fontSize, Color color);
// A rounded button with a centred label; its Image is the target graphic.
Button& CreateButton(Node& parent, std::string name, std::string displayLabel, Color background,
                     Color labelColor, float fontSize = 24, float cornerRadius = 14);
Toggle& CreateToggle(Node& parent, std::string name, Color background, Color check);
// Track, fill and handle; value 0..1.
Slider& CreateSlider(Node& parent, std::string name, Color track, Color fill, Color handle);
Scrollbar& CreateScrollbar(Node& parent, std::string name, Color track, Color handle, bool vertical);
// Viewport (masked) and a content node anchored to its top, stretched across.
ScrollView& CreateScrollView(Node& parent, std::string name, bool vertical, Color background);
InputField& CreateInputField(Node& parent, std::string name, std::string displayPlaceholder, float fontSize,
                             Color background, Color textColor);

RectTransform& RectOf(Node& node);

} // namespace engine::ui
