#pragma once
// What a mesh is painted with: a colour and a name (scenes swap whole materials, e.g. a
// key's pressed and released looks). A value: assigning copies it.

#include <string>

#include "engine/Math.h"

namespace engine {

struct Material {
    std::string name;
    Color color = Color::White();
    // An image below the assets folder, or empty for flat colour.
    std::string texture;
    bool operator==(const Material&) const = default;
};

} // namespace engine
