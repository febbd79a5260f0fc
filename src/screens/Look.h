/*
 * Defines the shared palette and text sizes as compile-time constants, the colours mostly built
 * from 24-bit RGB values.
 */
#pragma once
// The colours of the look, shared by every screen this folder builds.
#include "engine/Math.h"

namespace navaz::look {

// Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xE0A526 gives 224, 165 and 38, each
// over 255. Higher bits are ignored.
constexpr engine::Color Hex(unsigned rgb, float a = 1) {
    return {float((rgb >> 16) & 255) / 255.f, float((rgb >> 8) & 255) / 255.f, float(rgb & 255) / 255.f, a};
}

constexpr engine::Color Deep = Hex(0x0F2233);
constexpr engine::Color Panel = Hex(0x173A52);
constexpr engine::Color Raised = Hex(0x1E4A68);
constexpr engine::Color Saffron = Hex(0xE0A526);
constexpr engine::Color Turquoise = Hex(0x2FA3A0);
constexpr engine::Color Pomegranate = Hex(0xC0392B);
constexpr engine::Color Ivory = Hex(0xF7F3E8);
constexpr engine::Color Muted = Hex(0xB8C4CC);
constexpr engine::Color OnLight = Hex(0x1B2A36);
constexpr engine::Color Backdrop{0, 0, 0, 0.55f};

constexpr float TitleSize = 34, ButtonSize = 24, BodySize = 20, SmallSize = 16;

} // namespace navaz::look
