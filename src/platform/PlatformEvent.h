#pragma once
// What the desktop window (or the headless input script) reports between two frames, in
// canvas coordinates (1280x720, origin bottom-left, y up). The app hands these to the
// engine's input and application moments. Main thread only.

#include <string>

#include "engine/Input.h"
#include "engine/Math.h"

namespace platform {

enum class PlatformEventType {
    PointerDown,
    PointerMove,
    PointerUp,
    PointerCancel,
    KeyDown,
    KeyUp,
    Text,
    Scroll,       // mouse wheel at `position`, by `delta` canvas pixels (+y away from the player)
    FocusChanged, // flag: has focus
    PauseChanged, // flag: paused (minimised)
    Wake,         // another thread has input for the frame (MIDI); nothing to hand over
    Quit
};

struct PlatformEvent {
    PlatformEventType type = PlatformEventType::Quit;
    int fingerId = 0;
    engine::Vector2 position;
    engine::Vector2 delta;
    engine::KeyCode key = engine::KeyCode::None;
    std::string text;
    bool flag = false;
};

// The finger id the mouse uses: its own, apart from every touch finger (those count from 0).
inline constexpr int MouseFingerId = -1;

} // namespace platform
