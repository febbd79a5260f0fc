#pragma once
// The UI of a scene flattened in painting order: every enabled graphic on an active node
// of every canvas, with the alpha of its canvas groups (and of its running animators' poses)
// and the clip of its masks. The
// painter walks it forwards, pointer hits backwards, so what is painted on top is hit
// first. Main thread only.

#include <vector>

#include "engine/Math.h"

namespace engine {
class Scene;
}

namespace engine::ui {

class Graphic;

struct UiItem {
    Graphic* graphic = nullptr;
    float alpha = 1;
    bool clipped = false;
    Rect clip;
    bool blocksRaycasts = true;
};

enum class CanvasLayer { BehindScene, Overlay, All };

// Canvases of the layer in sortingOrder (ties in tree order), each depth first in sibling
// order; All gives the canvases behind the scene first.
std::vector<UiItem> CollectUi(Scene& scene, CanvasLayer layer = CanvasLayer::All);

} // namespace engine::ui
