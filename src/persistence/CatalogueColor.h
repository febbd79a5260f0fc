#pragma once

namespace navaz {

// An authored RGBA colour, components 0..1 (sRGB).
struct CatalogueColor {
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
};

} // namespace navaz
