#pragma once
// Paints every canvas of a scene into a draw list, over whatever is already in it.
// Main thread only.

#include "engine/render/DrawList.h"

namespace engine {
class Scene;
}

namespace engine::ui {

enum class CanvasLayer;

void PaintUi(Scene& scene, render::DrawList& list, CanvasLayer layer);

} // namespace engine::ui
