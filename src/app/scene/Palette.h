/*
 * Turns 0xRRGGBB constants into engine colours at compile time and names them, with a few type
 * sizes, for the screens to share. Being inline constexpr, each name is one object across the
 * files that include it.
 */
#pragma once
// The app's colours (sRGB). One place, so every screen shares the same look.

#include "engine/Math.h"

namespace navaz::palette {

// Shifts and masks out 8 bits per channel and scales them to 0..1: 0xE0A526 gives 224, 165 and 38,
// so about 0.88, 0.65 and 0.15. Bits above the lowest 24 are ignored; opacity comes only from
// alpha.
constexpr engine::Color FromHex(unsigned rgb, float alpha = 1) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}

inline constexpr engine::Color NightLapis = FromHex(0x0F2233);
inline constexpr engine::Color Panel = FromHex(0x173A52);
inline constexpr engine::Color PanelRaised = FromHex(0x1E4A68);
inline constexpr engine::Color Saffron = FromHex(0xE0A526);
inline constexpr engine::Color Turquoise = FromHex(0x2FA3A0);
inline constexpr engine::Color Pomegranate = FromHex(0xC0392B);
inline constexpr engine::Color Ivory = FromHex(0xF7F3E8);
inline constexpr engine::Color IvoryMuted = FromHex(0xB8C4CC);
inline constexpr engine::Color TextOnLight = FromHex(0x1B2A36);
inline constexpr engine::Color WhiteKey = FromHex(0xF4EFE3);
inline constexpr engine::Color WhiteKeyPressed = FromHex(0xE8C877);
inline constexpr engine::Color BlackKey = FromHex(0x1A1A1E);
inline constexpr engine::Color BlackKeyPressed = FromHex(0x6A4E12);
inline constexpr engine::Color LockedTint = FromHex(0x5A6670, 0.6f);
inline constexpr engine::Color ChordViolet = FromHex(0x5B5FA8);
inline constexpr engine::Color PadRose = FromHex(0xB5566A);
inline constexpr engine::Color WindowDim{0, 0, 0, 0.55f};

// Type sizes on the 1280x720 canvas.
inline constexpr float TitleSize = 34;
inline constexpr float ButtonSize = 24;
inline constexpr float BodySize = 20;
inline constexpr float SmallSize = 16;

} // namespace navaz::palette
