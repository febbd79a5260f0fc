#pragma once
// Cuts the painting and the pointer hits of everything below this node to its rectangle
// (the viewport of a scroll view). Main thread only.

#include "engine/Component.h"

namespace engine::ui {

class Mask : public Component {};

} // namespace engine::ui
