#pragma once
// The input of one frame: touches, keys, typed text. The front end reports raw pointer
// and key events as they arrive; World::Step calls BeginFrame at the start of each frame
// to turn them into the frame's state, which components then read. Screen positions are pixels with the
// origin at the bottom-left corner and y up (front ends whose windows count y downwards flip it). Main thread
// only.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    // Place in this frame's touch list (what GetTouch takes).
    int index = 0;
    int fingerId = 0;
    Vector2 position;
    // Movement since the previous frame.
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Canceled;
};

// Keys the app reads. Letters and digits use their lower-case ASCII codes.
enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27, // also the Android back button
    Space = 32,
    Delete = 127,
    UpArrow = 256,
    DownArrow,
    LeftArrow,
    RightArrow,
    Home,
    End,
    PageUp,
    PageDown,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

class Input {
  public:
    // --- front end ---
    // Pointer events between two frames; a finger id stays the same from down to up.
    void PointerDown(int fingerId, Vector2 position);
    void PointerMove(int fingerId, Vector2 position);
    void PointerUp(int fingerId, Vector2 position);
    // The system took the pointer away (focus loss, too many fingers).
    void PointerCancel(int fingerId);
    void KeyDown(KeyCode key);
    void KeyUp(KeyCode key);
    // Text typed since the last frame, UTF-8.
    void AddText(std::string_view utf8);
    // The mouse wheel, by `delta` canvas pixels (+y away from the player), where no UI
    // element took it.
    void AddScroll(Vector2 delta);
    // Releases every finger and key (the window lost focus).
    void ReleaseAll();
    // Turns the events since the previous call into this frame's state (World::Step calls
    // it; only code driving an Input without a World calls it directly). A finger that went
    // down and up between two frames is reported Began in this frame and Ended in the next,
    // so a quick tap is never lost.
    void BeginFrame();
    // The UI toolkit answers whether a finger's pointer is over one of its elements.
    void SetPointerOverUiQuery(std::function<bool(int fingerId)> query) { pointerOverUi = std::move(query); }

    // --- components ---
    int TouchCount() const { return static_cast<int>(touches.size()); }
    // A Canceled touch with finger id -1 when i is out of range.
    Touch GetTouch(int i) const;
    const std::vector<Touch>& Touches() const { return touches; }
    bool GetKey(KeyCode key) const { return held.contains(key); }
    bool GetKeyDown(KeyCode key) const { return downThisFrame.contains(key); }
    bool GetKeyUp(KeyCode key) const { return upThisFrame.contains(key); }
    bool BackKeyDown() const { return GetKeyDown(KeyCode::Escape); }
    const std::string& InputString() const { return inputString; }
    // Wheel movement this frame that no UI element took (see AddScroll).
    Vector2 ScrollDelta() const { return scrollDelta; }
    bool IsPointerOverUi(int fingerId) const { return pointerOverUi && pointerOverUi(fingerId); }

  private:
    struct Finger {
        int id;
        Vector2 position;
        Vector2 lastReported;
        bool began = false;  // down since the last frame, not yet reported
        bool lifted = false; // up since the last frame
        bool canceled = false;
        bool reportedEnd = false;
    };
    struct KeyHash {
        size_t operator()(KeyCode k) const noexcept { return static_cast<size_t>(k); }
    };
    Finger* FindFinger(int id);

    std::vector<Finger> fingers;
    std::vector<Touch> touches;
    std::unordered_set<KeyCode, KeyHash> held, downThisFrame, upThisFrame, pendingDown, pendingUp;
    std::string inputString, pendingText;
    Vector2 scrollDelta, pendingScroll;
    std::function<bool(int)> pointerOverUi;
};

} // namespace engine
