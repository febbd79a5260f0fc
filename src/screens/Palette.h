#pragma once
// The look of the app in one place: its colours (sRGB) and type sizes, for every screen, window,
// page and the keyboard scene. Names follow the roles of the style guide (docs/ui.md).

#include "engine/Math.h"

namespace navaz::palette {

constexpr engine::Color FromHex(unsigned rgb, float alpha = 1) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}

// Surfaces and text.
inline constexpr engine::Color NightLapis = FromHex(0x0F2233); // the deep background
inline constexpr engine::Color Panel = FromHex(0x173A52);
inline constexpr engine::Color PanelRaised = FromHex(0x1E4A68);
inline constexpr engine::Color Saffron = FromHex(0xE0A526);     // what matters now, the primary action
inline constexpr engine::Color Turquoise = FromHex(0x2FA3A0);   // the secondary accent
inline constexpr engine::Color Pomegranate = FromHex(0xC0392B); // danger, recording
inline constexpr engine::Color Ivory = FromHex(0xF7F3E8);       // text on dark
inline constexpr engine::Color IvoryMuted = FromHex(0xB8C4CC);
inline constexpr engine::Color TextOnLight = FromHex(0x1B2A36);
inline constexpr engine::Color LockedTint = FromHex(0x5A6670, 0.6f);
// Item kinds on the instrument panel, beside turquoise (instruments) and saffron (rhythms).
inline constexpr engine::Color ChordViolet = FromHex(0x5B5FA8);
inline constexpr engine::Color PadRose = FromHex(0xB5566A);
// Behind a window, and behind the loading card (lighter: the page still shows through).
inline constexpr engine::Color WindowDim{0, 0, 0, 0.55f};
inline constexpr engine::Color LoadingDim{0, 0, 0, 0.45f};

// The page backdrop's lapis gradient and the glow behind the page's focus.
inline constexpr engine::Color BackdropTop{0.085f, 0.19f, 0.285f, 1};
inline constexpr engine::Color BackdropBottom{0.04f, 0.09f, 0.14f, 1};
inline constexpr engine::Color BackdropGlow{0.2f, 0.42f, 0.56f, 0.30f};

// The keyboard.
inline constexpr engine::Color WhiteKey = FromHex(0xF4EFE3);
inline constexpr engine::Color WhiteKeyPressed = FromHex(0xE8C877);
inline constexpr engine::Color BlackKey = FromHex(0x1A1A1E);
inline constexpr engine::Color BlackKeyPressed = FromHex(0x6A4E12);
inline constexpr engine::Color KeyBed = FromHex(0x121418);    // the body under the keys
inline constexpr engine::Color KeyPlinth = FromHex(0x0B0B0E); // the shadow strip under each key
// The black keys of the decorative key strip along a page's bottom.
inline constexpr engine::Color KeyStripBlack{0.04f, 0.08f, 0.12f, 0.9f};

// Type sizes on the 1280x720 canvas.
inline constexpr float TitleSize = 34;
inline constexpr float ButtonSize = 24;
inline constexpr float BodySize = 20;
inline constexpr float SmallSize = 16;

} // namespace navaz::palette
